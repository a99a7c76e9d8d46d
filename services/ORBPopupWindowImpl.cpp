/*
 * Receives notice messages from the message centre, maps each message ID to a tip type, a display
 * time and an id, and starts the external tip program with those values as its arguments. The
 * constructor registers a listener for the IDs from messageIDs and routes its signal to
 * slotMessage. The tip program is looked up again for every popup, and the launcher can be
 * replaced. ForeignNotice322 shows nothing here; it only emits sigOpenSurvey.
 */
#include "ORBPopupWindowImpl.h"

#include "ServicesLog.h"
#include "ORBTipRequest.h"
#include "core/ORBInstallPaths.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBRegistryRoots.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isJsonObject(const QString &message)
{
    // Question-answer notices are shown only when their text parses as a JSON object.
    return QJsonDocument::fromJson(message.toUtf8()).isObject();
}

bool isProgram(const QString &path)
{
    const QFileInfo file(path);
    // A candidate path counts only when it is an existing executable file.
    return file.isFile() && file.isExecutable();
}

} // namespace

ORBPopupWindowImpl::ORBPopupWindowImpl(QObject *parent)
    : QObject(parent)
    , m_listener(new ORBSignalSlotMessageListener(this))
    , m_applicationFolder(QCoreApplication::applicationDirPath())
    , m_launcher([](const QString &program, const QStringList &arguments) {
        // The default launcher hands over to StartDetached; setLauncher replaces it.
        return StartDetached(program, arguments);
    })
{
    connect(m_listener, &ORBSignalSlotMessageListener::sigSendMessage, this, &ORBPopupWindowImpl::slotMessage);
    // All IDs are added before the listener is registered.
    for (const ORBMessageID id : messageIDs())
        m_listener->addMessageID(id);
    // A failed registration is only logged as a warning; slotMessage can still be called directly.
    if (!ORBMessageClient::registerListener(m_listener))
        qCWarning(lcServices) << "popup notices not registered with the message centre";
}

QList<ORBMessageID> ORBPopupWindowImpl::messageIDs()
{
    using namespace ORBMessage;
    return {TrainingNotice, QuestionAnswerNotice, QuestionAnswerNews, PipeNotice1001, ForeignNotice,
            ForeignNotice322, PipeNotice1002, PushMessage, ForeignNotice326};
}

void ORBPopupWindowImpl::slotMessage(ORBMessageID id, QString message)
{
    constexpr int untilClosed = ORBTipRequest::UntilClosed;
    // Each of the nine IDs from messageIDs has a case; any other ID falls to default and shows
    // nothing.
    switch (id) {
    case ORBMessage::TrainingNotice:
        showTip(TrainingTip, QString(), message, untilClosed, 0);
        break;
    case ORBMessage::QuestionAnswerNotice:
        if (isJsonObject(message))
            showTip(QuestionAnswerTip, QString(), message, untilClosed, 0);
        break;
    case ORBMessage::PushMessage:
        showPushMessage(message);
        break;
    case ORBMessage::QuestionAnswerNews:
        showTip(VersionRecoveryTip, QString(), message, untilClosed, 0);
        break;
    case ORBMessage::PipeNotice1001:
        // Relayed texts close after RelayedShowTimeMs (15 seconds); the notices above stay until
        // they are closed.
        showTip(RelayedTextTip, QString(), message, RelayedShowTimeMs, 0);
        break;
    case ORBMessage::ForeignNotice:
        showSurveyInvitation(message);
        break;
    case ORBMessage::PipeNotice1002:
        // An install notice gets a fixed title, and the message is placed into a fixed content
        // format.
        showTip(InstallFinishedTip, InstallFinishedTitle, QStringLiteral("新装:%1").arg(message), RelayedShowTimeMs,
                0);
        break;
    case ORBMessage::ForeignNotice326:
        showTip(RegionTip, QString(), message, untilClosed, 0);
        break;
    case ORBMessage::ForeignNotice322:
        emit sigOpenSurvey(SurveyPopupMode, message);
        break;
    default:
        break;
    }
}

void ORBPopupWindowImpl::showPushMessage(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return;
    // ShowType is read as seconds, so 2.5 gives 2500 ms; zero, a negative value, an absent value
    // or a non-numeric value keeps the tip open until it is closed.
    const double showType = document.object().value(QLatin1String("ShowType")).toDouble(0);
    const int showTime = showType > 0 ? int(showType * 1000.0) : ORBTipRequest::UntilClosed;
    showTip(PushTip, QString(), message, showTime, 0);
}

void ORBPopupWindowImpl::showSurveyInvitation(const QString &message)
{
    // Text that is not JSON gives an empty object, so its url is empty and nothing is shown.
    const QString url = QJsonDocument::fromJson(message.toUtf8()).object().value(QLatin1String("url")).toString();
    if (url.isEmpty())
        return;
    // Before the tip is shown, the registry option for showing tips without login is set to true.
    RegistrySettings(ORBRegistryRoots::Options).setValue(ShowTipWithoutLoginValue, true);
    // The invitation carries ForeignNotice322 as its id, the message ID whose case emits
    // sigOpenSurvey.
    showTip(SurveyTip, QString(), message, ORBTipRequest::UntilClosed, ORBMessage::ForeignNotice322);
}

QString ORBPopupWindowImpl::tipProgramPath() const
{
    // cleanPath drops the trailing slash of "../Service/", so one is added back before the file
    // name; "/opt/app/bin" gives "/opt/app/Service/" followed by the file name.
    const QString beside = QDir::cleanPath(m_applicationFolder + QStringLiteral("/../Service/"))
                           + QLatin1Char('/') + PlatformNames::fileName(TipProgram);
    if (isProgram(beside))
        return beside;
    // The fallback appends the file name directly to serviceFolder's value, with no separator
    // added.
    const QString installed = ORBInstallPaths::serviceFolder() + PlatformNames::fileName(TipProgram);
    return isProgram(installed) ? installed : QString();
}

void ORBPopupWindowImpl::showTip(int type, const QString &title, const QString &content, int showTime, int id)
{
    const QString program = tipProgramPath();
    // When no tip program is found, the popup is dropped without a log entry.
    if (program.isEmpty())
        return;
    const ORBTipRequest request{type, title, content, showTime, id};
    // One argument per value, never a command line for a shell to split.
    if (!m_launcher(program, request.arguments()))
        qCWarning(lcServices) << "tip program not started:" << program;
}
