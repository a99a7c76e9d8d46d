// The channel pages: one frame of the web-channel library per page channel,
// in the channel list's order. The library is loaded at run time, so the
// workbench itself never links the web engine.
#include "ORBMainWindow.h"

#include "ShellLog.h"
#include "account/ORBSysTitleWidget.h"
#include "channels/ORBChannelManager.h"
#include "companions/ORBWebChannel/ORBWebFrame.h"
#include "core/ORBRegistryRoots.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"
#include "services/ORBServerQueryService.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStackedWidget>

namespace {

const QString kAutoLogin = QStringLiteral("autoLogin");
const QString kLogOut = QStringLiteral("logOut");

ORBCreateFrameFunction createFrameFunction()
{
    // Loaded once and never unloaded: the pages' code lives in it.
    static const ORBCreateFrameFunction function = [] {
        QLibrary library(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                         + PlatformNames::fileName(ORBMainWindow::WebChannelLibrary));
        auto create = reinterpret_cast<ORBCreateFrameFunction>(library.resolve("createFrame"));
        if (!create)
            qCWarning(lcShell) << "no channel pages:" << library.errorString();
        return create;
    }();
    return function;
}

// What a web channel's site learns of the user, in the page's own cookie jar.
ORBWebFrame::Cookies channelCookies(const ORBChannel &channel)
{
    const QString user = RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::UserNameValue).toString();
    return {{QStringLiteral("ORBChannelID"), QString::number(channel.id)}, {QStringLiteral("ORBUserName"), user}};
}

} // namespace

void ORBMainWindow::buildPages()
{
    if (!m_frameByPageIndex.isEmpty())
        return;
    ORBChannelManager *channels = ORBChannelManager::instance();
    for (int i = 0; i < channels->count(); ++i) {
        const ORBChannel &channel = *channels->channel(i);
        if (channel.type != ORBChannel::Page && channel.type != ORBChannel::WebPage)
            continue;
        // Only a list with pages loads the web engine.
        const ORBCreateFrameFunction create = createFrameFunction();
        if (!create)
            break;
        ORBWebFrame *frame = create(this);
        if (!frame)
            continue;
        QWidget *page = frame->widget();
        if (channel.type == ORBChannel::Page) {
            connect(page, SIGNAL(sigLogin()), m_titleBar, SLOT(slotHPLogin()));
            connect(page, SIGNAL(postMsg(QString)), this, SLOT(slotOnChannelMsg(QString)));
            connect(page, SIGNAL(sendMsg(QString)), this, SLOT(slotOnChannelBlockMsg(QString)),
                    Qt::DirectConnection);
        } else {
            connect(page, SIGNAL(onQureyLinkType(QUrl &, int &)), this, SLOT(slotOnQueryLinkType(QUrl &, int &)),
                    Qt::DirectConnection);
        }
        const int index = m_pageStack->addWidget(page);
        qCInfo(lcShell).noquote() << "channel page" << index << channel.name;
        m_pageIndexByChannel.insert(channel.name, index);
        m_frameByPageIndex.insert(index, frame);
        if (channel.type == ORBChannel::Page) {
            if (!m_startWorkFrame)
                m_startWorkFrame = frame;
            frame->command(m_autoLogin ? kAutoLogin : kLogOut);
        } else
            frame->load(QUrl(channel.url), channelCookies(channel));
    }
    connect(m_pageStack, &QStackedWidget::currentChanged, this, &ORBMainWindow::slotChannelChange,
            Qt::UniqueConnection);
    qCInfo(lcShell) << "channel pages built:" << m_frameByPageIndex.size();
    emit sigPagesBuilt(m_frameByPageIndex.size());
}

void ORBMainWindow::rebuildPages()
{
    const QString shown = m_pageIndexByChannel.key(m_pageStack->currentIndex());
    for (ORBWebFrame *frame : qAsConst(m_frameByPageIndex)) {
        QWidget *page = frame->widget();
        m_pageStack->removeWidget(page);
        // Later: the page may be in the middle of one of its own signals.
        page->deleteLater();
    }
    m_frameByPageIndex.clear();
    m_pageIndexByChannel.clear();
    m_startWorkFrame = nullptr;
    buildPages();
    if (m_pageIndexByChannel.contains(shown))
        selectChannel(m_pageIndexByChannel.value(shown));
}

int ORBMainWindow::pageCount() const
{
    return m_frameByPageIndex.size();
}

ORBWebFrame *ORBMainWindow::channelPage(const QString &channelName) const
{
    return m_frameByPageIndex.value(m_pageIndexByChannel.value(channelName, -1), nullptr);
}

void ORBMainWindow::selectChannel(int pageIndex)
{
    m_pageStack->setCurrentIndex(pageIndex);
}

void ORBMainWindow::slotUserLogin(const QString &state)
{
    static const QString signedIn = QStringLiteral("logIn-");
    const bool in = state.startsWith(signedIn);
    const QString user = in ? state.mid(signedIn.size()) : QString();
    // The start-work page and the other programs read the signed-in user
    // here; the close event clears it.
    RegistrySettings(ORBRegistryRoots::Root).setValue(ORBRegistryRoots::UserNameValue, user);
    if (in && m_serverQueryService)
        m_serverQueryService->setUser(user, QString());
    if (m_startWorkFrame)
        m_startWorkFrame->command(in ? kAutoLogin : kLogOut);
}

void ORBMainWindow::slotChannelChange(int index)
{
    if (ORBWebFrame *frame = m_frameByPageIndex.value(index, nullptr))
        frame->pageActivated();
}

void ORBMainWindow::slotOnQueryLinkType(QUrl &, int &)
{
    // Every link keeps the type its own address gives it.
}
