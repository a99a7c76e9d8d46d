#pragma once

#include "messaging/ORBMessageID.h"
#include "messaging/ORBNamedPipeListener.h"
#include "platform/WindowMessage.h"

#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QWidget>

class NativeWindow;
class ORBMessageCenter;
class ORBServerQueryService;
class ORBSignalSlotMessageListener;
class ORBTitleBand;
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

    // The start-up work that follows construction: serving the pipe, the
    // message-centre subscriptions, the desk-starter check.
    void initialize();

    // Brings the window up and to the front, and tells the other programs.
    void ShowMainWindow();

    WindowHandle nativeHandle() const;
    // The background server queries; null before initialize(). The login
    // flow reports the user to it.
    ORBServerQueryService *serverQueryService() const { return m_serverQueryService; }
    const QStringList &copyDataTexts() const { return m_copyDataTexts; }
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
    void postToSelf(quint32 message, quint64 wParam = 0, qint64 lParam = 0);
    // Channel upkeep, only in a real install tree: a build folder's
    // surroundings are no channels of ours.
    void startChannelWork();
    void setUpUpdateCheck();

    ORBMessageCenter *m_messageCenter = nullptr;
    ORBTitleBand *m_titleBand = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    NativeWindow *m_window = nullptr;
    ORBNamedPipeListener m_pipeListener;
    ORBSignalSlotMessageListener *m_messageListener = nullptr;
    ORBServerQueryService *m_serverQueryService = nullptr;
    // Texts other programs handed over by copy-data, in arrival order; the
    // text command names one by its index, so entries are never removed.
    QStringList m_copyDataTexts;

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
};
