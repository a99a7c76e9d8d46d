// The main window's staged start: what the window needs at once, and the
// steps posted for the first turn of the event loop and after 5, 10 and 60
// seconds, so the window paints before the background work begins.
#include "ORBMainWindow.h"

#include "ShellLog.h"
#include "account/ORBLoginComponent.h"
#include "account/ORBSysTitleWidget.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBCompanions.h"
#include "core/ORBDebugUtils.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBUserDataLogUtils.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "platform/NativeWindows.h"
#include "services/ORBServerQueryService.h"
#include "skins/ORBSkins.h"

#include <QCoreApplication>

namespace {

const QString kReasonMain = QStringLiteral("main");
const QString kReasonLoginSuccessed = QStringLiteral("loginSuccessed");
const QString kReasonShowFrom = QStringLiteral("showFrom");
const QString kAutoRun = QStringLiteral("-AutoRun");
const QString kUnloginReport = QStringLiteral("orb-unlogin");

} // namespace

void ORBMainWindow::initialize()
{
    // The server queries, the login, the software-manager check and the
    // pages follow the first paint, in that order: the queries' first timers
    // are seconds away, the login component brings the keyring, D-Bus and
    // TLS libraries, and the web engine takes longer than the rest of the
    // start together.
    QTimer::singleShot(0, this, &ORBMainWindow::startAfterFirstPaint);
    m_pipeListener.start(PipeName);
    m_updaterWatchdog.setInterval(UpdaterWatchdogIntervalMs);
    postToSelf(ORBWindowMessage::DelayInitFirst);
    QTimer::singleShot(DelayInitNormalMs, this, &ORBMainWindow::slotPostDelayInitNormalPriorityMsg);
    QTimer::singleShot(DelayInitLowMs, this, &ORBMainWindow::slotPostDelayInitLowPriorityMsg);
    QTimer::singleShot(DelayInitVeryLowMs, this, &ORBMainWindow::slotPostDelayInitVeryLowPriorityMsg);
}

void ORBMainWindow::startAfterFirstPaint()
{
    if (m_startedAfterPaint || deferUntilPainted(&ORBMainWindow::startAfterFirstPaint))
        return;
    m_startedAfterPaint = true;
    // Before the login, so that a saved-credential sign-in reaches it.
    m_serverQueryService = new ORBServerQueryService(this);
    const ORBLoginComponent &login = ORBLoginComponent::instance();
    m_titleBar->attachLogin(login.login());
    m_autoLogin = login.isLoaded() && login.options()->autoLogin();
    ensurePakmon(kReasonMain);
    if (m_shownOnce)
        ensurePakmon(kReasonShowFrom);
    buildPages();
    ORBSkins::instance()->startCatalogue();
    if (m_autoLogin)
        login.login()->loginWithSavedCredentials();
}

void ORBMainWindow::slotPostDelayInitNormalPriorityMsg()
{
    postToSelf(ORBWindowMessage::DelayInitNormal);
}

void ORBMainWindow::slotPostDelayInitLowPriorityMsg()
{
    postToSelf(ORBWindowMessage::DelayInitLow);
}

void ORBMainWindow::slotPostDelayInitVeryLowPriorityMsg()
{
    postToSelf(ORBWindowMessage::DelayInitVeryLow);
}

bool ORBMainWindow::deferUntilPainted(Step step)
{
    // The event loop's first turn can come before the window's first
    // expose; the paint event runs the step then.
    if (!isVisible() || m_paintedOnce)
        return false;
    if (!m_stepsAfterPaint.contains(step))
        m_stepsAfterPaint.append(step);
    return true;
}

void ORBMainWindow::delayInitFirst()
{
    if (m_messageListener || deferUntilPainted(&ORBMainWindow::delayInitFirst))
        return;
    m_messageListener = new ORBSignalSlotMessageListener(this);
    connect(m_messageListener, &ORBSignalSlotMessageListener::sigSendMessage, this, &ORBMainWindow::slotMessage);
    for (ORBMessageID id : {ORBMessage::UpdaterStarted, ORBMessage::UpdaterAlive, ORBMessage::UpdaterFinished,
                            ORBMessage::QuestionAnswerNews, ORBMessage::OpenApplication, ORBMessage::ShowPage,
                            ORBMessage::StrategyPushMessage})
        m_messageListener->addMessageID(id);
    ORBMessageClient::registerListener(m_messageListener);
    startChannelWork();
}

void ORBMainWindow::delayInitNormal()
{
    // The file guard, the self-information data and the strategy loader
    // join here once they are built.
}

void ORBMainWindow::delayInitLow()
{
    if (m_deskStarterTimer.isActive())
        return;
    QTimer::singleShot(2000, this, &ORBMainWindow::slotDecreaseMemory);
    setUpUpdateCheck();
    m_deskStarterTimer.start(DeskStarterFirstCheckMs);
}

void ORBMainWindow::delayInitVeryLow()
{
    ORBUserDataLogUtils &usage = ORBUserDataLogUtils::instance();
    usage.recordAutomaticEvent(kUnloginReport, usage.hardwareId());
}

void ORBMainWindow::ensurePakmon(const QString &reason)
{
    static bool checkedOnce = false;
    const QStringList arguments = QCoreApplication::arguments();
    const bool autorun = arguments.value(1) == kAutoRun;
    if ((reason == kReasonMain && (autorun || m_autoLogin))
        || (reason == kReasonLoginSuccessed && autorun && !m_shownOnce)
        || (reason == kReasonShowFrom && checkedOnce))
        return;
    checkedOnce = true;
    ++m_pakmonRuns;
    qCInfo(lcShell) << "software manager check:" << reason;
    if (const WindowHandle manager = FindWindowByProp(ORBCompanion::SoftwareManagerProperty)) {
        NativeWindows::post(manager, WindowMessage::plain(ORBWindowMessage::SoftwareManagerRunCheck));
        return;
    }
    if (ORBMutexUtils::mutexExists(ORBCompanion::SoftwareManagerMutex))
        KillProcessesByName(ORBCompanion::SoftwareManagerProgram);
    ORBCompanions::StartPakmon(QCoreApplication::applicationDirPath(), ORBCompanion::SoftwareManagerSilentStart);
}
