#pragma once

#include "messaging/ORBMessageID.h"
#include "messaging/ORBNamedPipeListener.h"
#include "platform/WindowMessage.h"

#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class NativeWindow;
class ORBMessageCenter;
class ORBSignalSlotMessageListener;
class ORBSysTitleWidget;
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

    explicit ORBMainWindow(QWidget *parent = nullptr);
    ~ORBMainWindow() override;

    // The start-up work that follows construction: serving the pipe, the
    // message-centre subscriptions, the desk-starter check.
    void initialize();

    // Brings the window up and to the front, and tells the other programs.
    void ShowMainWindow();

    WindowHandle nativeHandle() const;
    ORBSysTitleWidget *titleBar() const { return m_titleBar; }
    const QStringList &copyDataTexts() const { return m_copyDataTexts; }
    bool isUpdaterWatchdogActive() const { return m_updaterWatchdog.isActive(); }
    bool isHeartbeatActive() const { return m_heartbeatTimer.isActive(); }
    bool isHeartbeatAnswered() const { return m_heartbeatAnswered; }

public slots:
    void slotShowMinimized();
    void slotStartCheckUpdate();
    void slotCheckORBStart();
    void slotCheckORBUpdate();
    void slotCheckPakmonHeartbeat();
    void slotHide();
    void slotDecreaseMemory();
    void slotRecieveMsg(int nMsg, QString strMsgData);
    void slotMessage(ORBMessageID id, QString message);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool handleWindowMessage(const WindowMessage &message, qint64 *result);
    void receiveCopyData(const WindowMessage &message);
    void handleSysCommand(const WindowMessage &message);
    void exitRequest();
    void toggle();
    void startPakmonHeartbeat();
    bool postHeartbeat();
    void endSoftwareManager(const QString &usageRecord);
    // Paints the window and its title bar with the current skin.
    void applySkin();
    void postToSelf(quint32 message, quint64 wParam = 0, qint64 lParam = 0);

    ORBMessageCenter *m_messageCenter = nullptr;
    ORBSysTitleWidget *m_titleBar = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    NativeWindow *m_window = nullptr;
    ORBNamedPipeListener m_pipeListener;
    ORBSignalSlotMessageListener *m_messageListener = nullptr;
    // Texts other programs handed over by copy-data, in arrival order; the
    // text command names one by its index, so entries are never removed.
    QStringList m_copyDataTexts;
    QPixmap m_skinBackground;

    QTimer m_updaterWatchdog;
    QTimer m_deskStarterTimer;
    QTimer m_heartbeatTimer;
    quint32 m_updaterSignsOfLife = 0;
    quint32 m_updaterSignsAtLastTick = 0;
    bool m_heartbeatAnswered = false;
    bool m_softwareManagerBusy = false;
    bool m_shownOnce = false;
    bool m_paintedOnce = false;
};
