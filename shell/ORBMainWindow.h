#pragma once

#include "messaging/ORBMessageID.h"
#include "ORBChannelListAdapter.h"
#include "messaging/ORBNamedPipeListener.h"
#include "platform/WindowMessage.h"

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVector>
#include <QWidget>

class NativeWindow;
class ORBMessageCenter;
class ORBServerQueryService;
class ORBSignalSlotMessageListener;
class ORBSysTitleWidget;
class ORBWebFrame;
class QStackedWidget;

// The workbench's only top-level window, and its mailbox: other programs find
// it by its window property and reach it by window messages, copy-data texts,
// the pipe "//./Pipe/ORB" and the message centre it hosts. It also keeps the
// updater, the desk starter and the software manager in line. Closing it only
// hides it; the program ends on the exit request.
class ORBMainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FixedWidth = 989;
    static constexpr int FixedHeight = 628;
    static constexpr int UpdaterWatchdogIntervalMs = 1000;
    static constexpr int UpdaterSilentTickLimit = 10;
    static constexpr int DeskStarterFirstCheckMs = 30000;
    static constexpr int DeskStarterCheckMs = 10000;
    static constexpr int HeartbeatIntervalMs = 5000;
    static inline const QString PipeName = QStringLiteral("//./Pipe/ORB");
    // The workbench's own update check: three to fifteen minutes after the
    // start, then every two hours.
    static constexpr int UpdateCheckSetUpDelayMs = 10000;
    static constexpr int UpdateCheckRepeatMs = 7200000;
    static constexpr int UpdateCheckMinimumMs = 180000;
    static constexpr int UpdateCheckSpreadMs = 720000;

    explicit ORBMainWindow(QWidget *parent = nullptr);
    ~ORBMainWindow() override;

    // Copy-data texts wait for their text command; beyond these bounds the
    // oldest waiting ones are dropped, so a sender in a loop cannot grow the
    // workbench's memory.
    static constexpr int MaxQueuedCopyData = 256;
    static constexpr qint64 MaxQueuedCopyDataChars = 8 * 1024 * 1024;
    static constexpr int DelayInitNormalMs = 5000;
    static constexpr int DelayInitLowMs = 10000;
    static constexpr int DelayInitVeryLowMs = 60000;
    static inline const QString StartWorkChannel = QStringLiteral("开始工作");
    static inline const QString OnlineServiceChannel = QStringLiteral("在线服务");
    static inline const QString WebChannelLibrary = QStringLiteral("ORBWebChannelDll.dll");

    // How a text command was routed, for whoever watches the window.
    enum CommandRoute {
        RouteNone, RoutePushHandOver, RoutePublished, RouteSingleSignOn, RouteLogin, RouteApplication,
        RouteChannel, RouteMessageRead, RouteKillApp, RouteRelogin, RouteKnowledge, RouteDetach, RouteWebAction
    };
    Q_ENUM(CommandRoute)

    // The staged start: what the window needs at once, then the steps on
    // the first turn of the event loop and after 5, 10 and 60 seconds.
    void initialize();
    // Starts the software manager unless reason says it is not wanted yet.
    void ensurePakmon(const QString &reason);
    // The text commands of other programs; true when handled.
    bool handleCommand(const QString &text, quint64 number);

    // Brings the window up and to the front, and tells the other programs.
    void ShowMainWindow();

    WindowHandle nativeHandle() const;
    // The background server queries; null before initialize(). The login
    // flow reports the user to it.
    ORBServerQueryService *serverQueryService() const { return m_serverQueryService; }
    QString lastCopyDataText() const { return m_lastCopyDataText; }
    int queuedCopyDataCount() const { return m_copyDataQueue.size(); }
    int pageCount() const;
    // The page of a channel; nullptr when it has none.
    ORBWebFrame *channelPage(const QString &channelName) const;
    int pageIndexOfChannel(const QString &channelName) const { return m_pageIndexByChannel.value(channelName, -1); }
    int pakmonStartCount() const { return m_pakmonRuns; }
    ORBSysTitleWidget *titleBar() const { return m_titleBar; }
    bool isUpdaterWatchdogActive() const { return m_updaterWatchdog.isActive(); }
    bool isHeartbeatActive() const { return m_heartbeatTimer.isActive(); }
    bool isHeartbeatAnswered() const { return m_heartbeatAnswered; }
    int updateCheckInterval() const { return m_updateCheckTimer.interval(); }
    // The first update check's delay when "UpdateInterval" is 0, from the
    // seconds and milliseconds of the current time.
    static int firstUpdateCheckDelay(const QTime &now);

public slots:
    void slotShowMinimized();
    void slotCheckUpdate();
    void slotStartCheckUpdate();
    void slotCheckORBStart();
    void slotCheckORBUpdate();
    void slotCheckPakmonHeartbeat();
    void slotHide();
    void slotDecreaseMemory();
    void slotRecieveMsg(int nMsg, QString strMsgData);
    void slotMessage(ORBMessageID id, QString message);
    void slotCleanupDirSuccess();
    // The installer put a new channel list in place: buttons and pages follow.
    void slotChannelListReplaced();
    void slotChannelsInstalled(const QStringList &installed);
    void slotPostDelayInitNormalPriorityMsg();
    void slotPostDelayInitLowPriorityMsg();
    void slotPostDelayInitVeryLowPriorityMsg();
    void slotOnChannelMsg(const QString &text);
    void slotOnChannelBlockMsg(const QString &text);
    void slotOnQueryLinkType(QUrl &url, int &linkType);
    void slotChannelChange(int index);
    // "logIn-" + user name or "logOut", from the title bar's login flow.
    void slotUserLogin(const QString &state);

signals:
    void sigCommandRouted(ORBMainWindow::CommandRoute route, const QString &text);
    void sigPagesBuilt(int count);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool handleWindowMessage(const WindowMessage &message, qint64 *result);
    void receiveCopyData(const WindowMessage &message);
    // The window's own part of a window-menu command, then the system's.
    bool handleSysCommand(const WindowMessage &message);
    void exitRequest();
    void toggle();
    void startPakmonHeartbeat();
    bool postHeartbeat();
    void endSoftwareManager(const QString &usageRecord);
    // Paints the window and its title bar with the current skin.
    void applySkin();
    void postToSelf(quint32 message, quint64 wParam = 0, qint64 lParam = 0);
    // Channel upkeep, only in a real install tree: a build folder's
    // surroundings are no channels of ours.
    void startChannelWork();
    void setUpUpdateCheck();
    void runTextCommand(quint64 number, qint64 index);
    using Step = void (ORBMainWindow::*)();
    // True when the shown window has not painted yet; step then runs after
    // its first paint.
    bool deferUntilPainted(Step step);
    void startAfterFirstPaint();
    void buildPages();
    // Drops the pages and builds them from the current list, keeping the
    // shown channel when it is still there.
    void rebuildPages();
    void delayInitFirst();
    void delayInitNormal();
    void delayInitLow();
    void delayInitVeryLow();
    void applicationCommand(const QString &text);
    void webAction(const QString &text);
    void routed(CommandRoute route, const QString &text);
    void selectChannel(int pageIndex);

    ORBMessageCenter *m_messageCenter = nullptr;
    ORBChannelListAdapter m_channelList;
    ORBSysTitleWidget *m_titleBar = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    NativeWindow *m_window = nullptr;
    ORBNamedPipeListener m_pipeListener;
    ORBSignalSlotMessageListener *m_messageListener = nullptr;
    ORBServerQueryService *m_serverQueryService = nullptr;
    // Texts other programs handed over by copy-data, by the number the text
    // command names them with, until that command has run.
    QMap<qint64, QString> m_copyDataQueue;
    qint64 m_copyDataQueuedChars = 0;
    qint64 m_nextCopyDataIndex = 0;
    QString m_lastCopyDataText;
    QHash<QString, int> m_pageIndexByChannel;
    QHash<int, ORBWebFrame *> m_frameByPageIndex;
    ORBWebFrame *m_startWorkFrame = nullptr;
    bool m_autoLogin = false;
    int m_pakmonRuns = 0;
    QPixmap m_skinBackground;

    QTimer m_updaterWatchdog;
    QTimer m_deskStarterTimer;
    QTimer m_heartbeatTimer;
    QTimer m_updateCheckTimer;
    quint32 m_updaterSignsOfLife = 0;
    quint32 m_updaterSignsAtLastTick = 0;
    bool m_heartbeatAnswered = false;
    // The heartbeat's timer counts as existing from its first start on.
    bool m_heartbeatStartedOnce = false;
    bool m_softwareManagerBusy = false;
    bool m_shownOnce = false;
    bool m_paintedOnce = false;
    // Steps that came due while the shown window had not yet painted.
    QVector<Step> m_stepsAfterPaint;
    bool m_startedAfterPaint = false;
    bool m_channelsCheckedAgain = false;
};
