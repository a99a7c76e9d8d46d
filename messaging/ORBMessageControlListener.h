#pragma once

#include <QWidget>

class NativeWindow;
struct WindowMessage;

// The message centre's hidden window. Other processes find it by its window
// property and send it the control commands as copy-data; it is never shown.
class ORBMessageControlListener : public QWidget
{
    Q_OBJECT
public:
    explicit ORBMessageControlListener(QWidget *parent = nullptr);
    ~ORBMessageControlListener() override;

signals:
    void signalRecieveMsg(int nMsg, QString strMsgData, bool &result);

private:
    bool handleWindowMessage(const WindowMessage &message, qint64 *result);

    NativeWindow *m_window;
};
