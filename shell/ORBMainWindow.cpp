/*
 * Builds the frameless workbench window from a title bar over a page stack, and answers native
 * window messages through one switch. Copy-data texts are queued under a rising index. A
 * RunTextCommand message the window posts to itself handles each one later, after the sender's
 * call has returned. Three timers watch companion programs: the updater watchdog compares its
 * signs of life, the desk starter timer relaunches the desk starter when its mutex is gone, and
 * the heartbeat timer ends an unanswering software manager. Steps that come due before the first
 * paint wait in a list that paintEvent releases.
 */
#include "ORBMainWindow.h"

#include "account/ORBLoginComponent.h"
#include "account/ORBSysTitleWidget.h"
#include "skins/ORBSkins.h"
#include "ShellLog.h"
#include "channels/ORBChannelManager.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBDebugUtils.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBUserDataLogUtils.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "messaging/ORBMessageCenter.h"
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBSignalSlotMessageListener.h"
#include "network/ORBApplicationProxy.h"
#include "platform/LocalCodePage.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"
#include "platform/PlatformNames.h"
#include "platform/ProcessList.h"
#include "platform/RegistrySettings.h"
#include "platform/SystemCommand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The copy-data tag whose text comes in the local code page.
constexpr quint64 kLocalCodePageTag = 1004;

// Usage records handed to endSoftwareManager, one for each way the heartbeat can fail: no answer
// in time, or no window to post to.
const QString kHeartbeatUnanswered = QStringLiteral("软件管家/心跳无响应");
const QString kHeartbeatWithoutWindow = QStringLiteral("软件管家/心跳无窗口");

// The names by which the maker's programs find the workbench.
QStringList windowProperties()
{
    // The constructor sets these properties and the destructor removes them, both from this one
    // list, so the two stay in step.
    return {ORBCompanion::MainWindowProperty, ORBCompanion::SkinSyncProperty, ORBCompanion::MainFrameProperty};
}

// Counted across windows, as the watchdog of every main window of the
// process watches the one updater.
int s_updaterSilentTicks = 0;

} // namespace

ORBMainWindow::ORBMainWindow(QWidget *parent)
    : QWidget(parent)
    , m_channelList(ORBChannelManager::instance()->channels())
{
    setFixedSize(FixedWidth, FixedHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowFlag(Qt::WindowSystemMenuHint, !windowFlags().testFlag(Qt::WindowSystemMenuHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QApplication::applicationDisplayName());
    // The channels are loaded before the title bar is made from &m_channelList below.
    ORBChannelManager::instance()->loadChannels();

    m_titleBar = new ORBSysTitleWidget(QStringLiteral("5.0"), this, &m_channelList);
    m_pageStack = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    // The one-pixel margin leaves the outer edge free for the black border that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_pageStack);
    connect(m_titleBar, &ORBSysTitleWidget::signalMinimizeMainForm, this, &ORBMainWindow::slotShowMinimized);
    connect(m_titleBar, &ORBSysTitleWidget::signalCloseMainForm, this, &ORBMainWindow::slotHide);
    // The title bar's page index is used unchanged as the stack's index, so buttons and pages must
    // be kept in one order.
    connect(m_titleBar, &ORBSysTitleWidget::signalChangeToPage, m_pageStack, &QStackedWidget::setCurrentIndex);
    connect(m_titleBar, &ORBSysTitleWidget::sigUserLogin, this, &ORBMainWindow::slotUserLogin);
    ORBSkins *skins = ORBSkins::instance();
    // On a skin change the window takes the new background first, then the title bar applies its
    // own part.
    connect(skins, &ORBSkins::signalCurSkinChanged, this, [this] {
        applySkin();
        m_titleBar->slotCurSkinChanged();
    });
    connect(skins, &ORBSkins::sigHasNewTB, m_titleBar, &ORBSysTitleWidget::slotHasNewTB);
    // Applied once now, because no change signal comes for the skin that is already current.
    applySkin();

    EnableDebugPrivilege();

    // Every native message reaches handleWindowMessage. Its bool says whether the window consumed
    // the message, and result carries the reply value.
    m_window = new NativeWindow(this, [this](const WindowMessage &message, qint64 *result) {
        return handleWindowMessage(message, result);
    });
    m_window->setWindowProperties(windowProperties(), m_window->handle());

    ORBApplicationProxy::install();

    m_messageCenter = new ORBMessageCenter(this);

    // Only the interval is set here. The watchdog starts when the updater is launched or when it
    // reports that it has started.
    m_updaterWatchdog.setInterval(UpdaterWatchdogIntervalMs);
    connect(&m_updaterWatchdog, &QTimer::timeout, this, &ORBMainWindow::slotCheckORBUpdate);
    // On each timeout, slotCheckORBStart resets this timer's interval to DeskStarterCheckMs.
    connect(&m_deskStarterTimer, &QTimer::timeout, this, &ORBMainWindow::slotCheckORBStart);
    // This timer starts only through startPakmonHeartbeat or a RestartHeartbeat message.
    m_heartbeatTimer.setInterval(HeartbeatIntervalMs);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &ORBMainWindow::slotCheckPakmonHeartbeat);
    // Queued, so pipe messages are handled on the window's thread, whatever thread the listener
    // emits from.
    connect(&m_pipeListener, &ORBNamedPipeListener::signalRecieveMsg, this, &ORBMainWindow::slotRecieveMsg,
            Qt::QueuedConnection);
}

void ORBMainWindow::applySkin()
{
    // A background file that cannot be loaded gives a null pixmap, which paintEvent skips, leaving
    // only the border.
    m_skinBackground = QPixmap(ORBSkins::instance()->currentSkin()->backgroundPath);
    m_titleBar->setBackground(m_skinBackground);
    update();
}

ORBMainWindow::~ORBMainWindow()
{
    // Uses the same list as the constructor, so every property that was set is taken off again.
    m_window->removeWindowProperties(windowProperties());
    ORBLoginComponent::instance().release();
}

WindowHandle ORBMainWindow::nativeHandle() const
{
    return m_window->handle();
}

void ORBMainWindow::ShowMainWindow()
{
    // showNormal restores a minimized window first, because show alone leaves it minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    ORBMessageClient::sendMessage(ORBMessage::MainWindowToFront, QString());
}

void ORBMainWindow::paintEvent(QPaintEvent *)
{
    if (!m_paintedOnce) {
        m_paintedOnce = true;
        // How long a start takes to show something is what users feel first;
        // the peak so far is what the start costs before anything else runs.
        qCInfo(lcShell).nospace() << "first paint, peak memory "
                                  << ProcessList::memoryFigure(QCoreApplication::applicationPid(), "VmHWM") / 1024
                                  << " KiB";
        // Each deferred step goes through a zero-delay timer, so it runs after this paint has
        // finished rather than inside it. Clearing the list keeps any step from running twice.
        for (const Step step : qAsConst(m_stepsAfterPaint))
            QTimer::singleShot(0, this, step);
        m_stepsAfterPaint.clear();
    }
    QPainter painter(this);
    if (!m_skinBackground.isNull())
        painter.drawPixmap(rect(), m_skinBackground);
    // The rectangle is drawn one pixel in: for 989×628 it spans x 0 to 988 and y 0 to 627, on the
    // margin the layout left free.
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void ORBMainWindow::closeEvent(QCloseEvent *event)
{
    // The stored login ends with the program.
    RegistrySettings account(QStringLiteral("HKEY_CURRENT_USER\\SoftWare\\Kelmar\\ORB"));
    // Blanks the saved user name, password and nickname, sets the user id to 0, and syncs before
    // quit ends the event loop.
    for (const char *name : {"UserName", "UserLoginPW", "UserNikeName"})
        account.setValue(QLatin1String(name), QString());
    account.setValue(QStringLiteral("UserId"), 0);
    account.sync();
    event->accept();
    // After accepting, the whole application quits, not only this window.
    QCoreApplication::quit();
}

void ORBMainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    ORBMessageClient::sendMessage(ORBMessage::MainWindowMoved, QString());
}

void ORBMainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shownOnce = true;
    // The start's own check comes first and waits for the first paint; this
    // one follows it there.
    if (m_startedAfterPaint)
        ensurePakmon(QStringLiteral("showFrom"));
    ORBMessageClient::sendMessage(ORBMessage::MainWindowShown, QString());
}

void ORBMainWindow::slotHide()
{
    hide();
    // The working set is trimmed while the window is out of sight, and the other programs are told
    // afterwards.
    TrimWorkingSet();
    ORBMessageClient::sendMessage(ORBMessage::MainWindowHidden, QString());
}

void ORBMainWindow::slotShowMinimized()
{
    TrimWorkingSet();
    showMinimized();
}

void ORBMainWindow::slotDecreaseMemory()
{
    TrimWorkingSet();
}

void ORBMainWindow::slotRecieveMsg(int nMsg, QString strMsgData)
{
    // A bare number on the pipe reaches the native message table; requests
    // with a text belong to the text commands.
    if (strMsgData.isEmpty())
        postToSelf(quint32(nMsg));
}

void ORBMainWindow::postToSelf(quint32 message, quint64 wParam, qint64 lParam)
{
    // Posted, not sent: the message is handled on a later turn of the event loop, after the caller
    // has returned.
    NativeWindows::post(nativeHandle(), WindowMessage::plain(message, wParam, lParam));
}

// Every message starts with a result of 0, and only copy-data answers 1. Messages not listed
// return false, so they get the default handling.
bool ORBMainWindow::handleWindowMessage(const WindowMessage &message, qint64 *result)
{
    *result = 0;
    switch (message.message) {
    case ORBWindowMessage::CopyData:
        receiveCopyData(message);
        *result = 1;
        return true;
    case ORBWindowMessage::RunTextCommand:
        // wParam carries the copy-data tag and lParam the queue index, as receiveCopyData posted
        // them.
        runTextCommand(message.wParam, message.lParam);
        return true;
    case ORBWindowMessage::DelayInitFirst:
        delayInitFirst();
        return true;
    case ORBWindowMessage::DelayInitNormal:
        delayInitNormal();
        return true;
    case ORBWindowMessage::DelayInitLow:
        delayInitLow();
        return true;
    case ORBWindowMessage::DelayInitVeryLow:
        delayInitVeryLow();
        return true;
    case ORBWindowMessage::SysCommand:
        // Returns what the system's default handling reports, not a fixed true.
        return handleSysCommand(message);
    case ORBWindowMessage::ExitRequest:
        exitRequest();
        return true;
    case ORBWindowMessage::ShowMainWindow:
        ShowMainWindow();
        return true;
    case ORBWindowMessage::ToggleMainWindow:
        toggle();
        return true;
    case ORBWindowMessage::DeskStarterTopmost:
        // Only acts when some window carries the desk starter's property.
        if (const WindowHandle starter = FindWindowByProp(ORBCompanion::DeskStarterProperty))
            NativeWindows::setTopmost(starter);
        return true;
    case ORBWindowMessage::SoftwareManagerBusy:
        m_softwareManagerBusy = true;
        return true;
    case ORBWindowMessage::HeartbeatAnswer:
        m_heartbeatAnswered = true;
        return true;
    case ORBWindowMessage::StartHeartbeat:
        startPakmonHeartbeat();
        return true;
    case ORBWindowMessage::SoftwareManagerIdle:
        m_softwareManagerBusy = false;
        return true;
    case ORBWindowMessage::OpenLogin:
        m_titleBar->slotShowLoginForm();
        return true;
    case ORBWindowMessage::SavedLogin:
        if (ILoginIntf *login = ORBLoginComponent::instance().login())
            login->loginWithSavedCredentials();
        return true;
    case ORBWindowMessage::RestartHeartbeat:
        // Stopped or running, once a heartbeat was started.
        if (m_heartbeatStartedOnce)
            m_heartbeatTimer.start();
        return true;
    default:
        return false;
    }
}

void ORBMainWindow::receiveCopyData(const WindowMessage &message)
{
    // Empty data neither queues nor posts, so no text command follows it.
    if (message.data.isEmpty())
        return;
    // The text stops at the first zero byte, and with none all bytes are used: "OpenApp|x\0junk"
    // gives "OpenApp|x". Tag 1004 decodes by the local code page, and any other tag decodes as
    // UTF-8.
    const int end = message.data.indexOf('\0');
    const QByteArray bytes = end < 0 ? message.data : message.data.left(end);
    m_lastCopyDataText = message.dataTag == kLocalCodePageTag ? LocalCodePage::toUnicode(bytes)
                                                              : QString::fromUtf8(bytes);
    // Indexes rise by one per text and never repeat, so the map's first key is always the oldest
    // text still waiting.
    const qint64 index = m_nextCopyDataIndex++;
    m_copyDataQueue.insert(index, m_lastCopyDataText);
    m_copyDataQueuedChars += m_lastCopyDataText.size();
    // The oldest texts are dropped until both bounds hold: at most 256 texts, and at most
    // 8,388,608 characters unless only one text waits. With 256 waiting, the 257th drops index 0.
    // A single text over the character bound is kept on its own.
    while (m_copyDataQueue.size() > MaxQueuedCopyData
           || (m_copyDataQueuedChars > MaxQueuedCopyDataChars && m_copyDataQueue.size() > 1)) {
        m_copyDataQueuedChars -= m_copyDataQueue.first().size();
        m_copyDataQueue.erase(m_copyDataQueue.begin());
        qCWarning(lcShell) << "copy-data text dropped unhandled: too many waiting";
    }
    // The tag and index travel in the posted message. A text dropped above later finds no entry in
    // runTextCommand and does nothing.
    postToSelf(ORBWindowMessage::RunTextCommand, message.dataTag, index);
}

void ORBMainWindow::runTextCommand(quint64 number, qint64 index)
{
    const auto entry = m_copyDataQueue.find(index);
    // A missing index means the bounds in receiveCopyData dropped this text, so no command runs.
    if (entry == m_copyDataQueue.end())
        return;
    const QString text = entry.value();
    // The character count drops before the command runs, so a command that causes more copy-data
    // starts from the right total.
    m_copyDataQueuedChars -= text.size();
    m_copyDataQueue.erase(entry);
    handleCommand(text, number);
}

bool ORBMainWindow::handleSysCommand(const WindowMessage &message)
{
    // The command code is taken from wParam. A restore tells the others the window came forward,
    // and a minimize trims memory first.
    const quint64 command = SystemCommand::code(message.wParam);
    if (command == SystemCommand::Restore)
        ORBMessageClient::sendMessage(ORBMessage::MainWindowToFront, QString());
    else if (command == SystemCommand::Minimize)
        TrimWorkingSet();
    return SystemCommand::applyDefault(this, message.wParam);
}

void ORBMainWindow::exitRequest()
{
    // The fast-start program is ended first. Then any active modal widget is logged by class and
    // closed, and then the window closes, whose closeEvent clears the login and quits.
    KillProcessesByName(ORBCompanion::FastStartProgram);
    if (QWidget *modal = QApplication::activeModalWidget()) {
        ORBDebugUtils::traceLog(QStringLiteral("ModalWindow ClassName") + QLatin1String(modal->metaObject()->className()));
        modal->close();
    }
    close();
}

void ORBMainWindow::toggle()
{
    // Another window above this one counts as covering it: the user wants it
    // up, not away.
    if (isMinimized() || !isVisible() || !isActiveWindow())
        ShowMainWindow();
    else
        hide();
}

void ORBMainWindow::slotMessage(ORBMessageID id, QString message)
{
    switch (id) {
    case ORBMessage::UpdaterStarted:
        // A start resets both counts, so the watchdog compares from zero.
        m_updaterSignsOfLife = 0;
        m_updaterSignsAtLastTick = 0;
        m_updaterWatchdog.start();
        break;
    case ORBMessage::UpdaterAlive:
        // Each sign of life raises the count that the watchdog compares at every tick.
        ++m_updaterSignsOfLife;
        break;
    case ORBMessage::UpdaterFinished:
        m_updaterWatchdog.stop();
        m_updaterSignsOfLife = 0;
        m_updaterSignsAtLastTick = 0;
        break;
    case ORBMessage::OpenApplication:
        // Goes through the text-command path with number 0, as "OpenApp|" followed by the message.
        handleCommand(QStringLiteral("OpenApp|") + message, 0);
        break;
    default:
        break;
    }
}

void ORBMainWindow::slotStartCheckUpdate()
{
    // The updater lies in an Update folder beside the application folder. With the app in /x/bin,
    // cleanPath gives /x/Update, and then "/" and the platform file name are appended.
    const QString updater = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Update/"))
                            + QLatin1Char('/') + PlatformNames::fileName(ORBCompanion::UpdaterProgram);
    ShellOpen(updater, ORBCompanion::UpdaterCheck);
    // The updater is watched from its launch on, even before it reports its own start.
    m_updaterWatchdog.start();
}

void ORBMainWindow::slotCheckORBUpdate()
{
    // A count that changed since the last tick means the updater is alive. The new count is
    // recorded and the silent ticks start over.
    if (m_updaterSignsOfLife != m_updaterSignsAtLastTick) {
        m_updaterSignsAtLastTick = m_updaterSignsOfLife;
        s_updaterSilentTicks = 0;
        return;
    }
    // With a one-second tick and a limit of 10, the updater is judged only on the 11th silent tick
    // in a row.
    if (++s_updaterSilentTicks <= UpdaterSilentTickLimit)
        return;
    // A hung updater holds its name but has lost its window.
    if (ORBMutexUtils::mutexExists(ORBCompanion::UpdaterMutex) && !FindWindowByProp(ORBCompanion::UpdaterProperty))
        KillProcessesByName(ORBCompanion::UpdaterProgram);
    // Once judged, the watchdog stops whether or not anything was killed. A new launch or start
    // message starts it again.
    m_updaterWatchdog.stop();
    s_updaterSilentTicks = 0;
}

void ORBMainWindow::slotCheckORBStart()
{
    // Stopped and started again, so the 10-second interval counts from now, whatever delay the
    // first run used.
    m_deskStarterTimer.stop();
    m_deskStarterTimer.setInterval(DeskStarterCheckMs);
    // The desk starter is launched only when its mutex is absent, so a running one is not started
    // twice.
    if (!ORBMutexUtils::mutexExists(ORBCompanion::DeskStarterMutex))
        StartDetached(QCoreApplication::applicationDirPath() + QLatin1Char('/') + ORBCompanion::DeskStarterProgram);
    m_deskStarterTimer.start();
}

void ORBMainWindow::startPakmonHeartbeat()
{
    // The answer flag is cleared before the first post, so only a reply to this heartbeat counts.
    m_heartbeatAnswered = false;
    // When no software manager window takes the heartbeat, any process still holding the manager's
    // mutex is killed and no timer starts.
    if (!postHeartbeat()) {
        if (ORBMutexUtils::mutexExists(ORBCompanion::SoftwareManagerMutex))
            KillProcessesByName(ORBCompanion::SoftwareManagerProgram);
        return;
    }
    // RestartHeartbeat messages work only once this flag is set.
    m_heartbeatStartedOnce = true;
    m_heartbeatTimer.start();
}

bool ORBMainWindow::postHeartbeat()
{
    const WindowHandle manager = FindWindowByProp(ORBCompanion::SoftwareManagerProperty);
    // False when no window carries the property or when the post fails.
    return manager && NativeWindows::post(manager, WindowMessage::plain(ORBWindowMessage::Heartbeat));
}

void ORBMainWindow::slotCheckPakmonHeartbeat()
{
    // Each 5-second tick needs a reply to the previous heartbeat. A busy report from the manager
    // spares it until SoftwareManagerIdle arrives.
    if (!m_heartbeatAnswered && !m_softwareManagerBusy) {
        endSoftwareManager(kHeartbeatUnanswered);
        return;
    }
    // Cleared before the next post, so the following tick judges only the reply to this heartbeat.
    m_heartbeatAnswered = false;
    if (!postHeartbeat())
        endSoftwareManager(kHeartbeatWithoutWindow);
}

void ORBMainWindow::endSoftwareManager(const QString &usageRecord)
{
    // The timer stops even when no manager runs. A kill and its usage record happen only while the
    // manager's mutex exists.
    m_heartbeatTimer.stop();
    if (!ORBMutexUtils::mutexExists(ORBCompanion::SoftwareManagerMutex))
        return;
    KillProcessesByName(ORBCompanion::SoftwareManagerProgram);
    ORBUserDataLogUtils::instance().recordAutomaticEvent(usageRecord);
}
