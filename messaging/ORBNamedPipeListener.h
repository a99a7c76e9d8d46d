#pragma once

#include <QObject>
#include <QString>

class ORBPipeListener;
class QThread;

// Serves a named pipe on a thread of its own and re-emits each message on the
// thread this object lives in (the GUI thread).
class ORBNamedPipeListener : public QObject
{
    Q_OBJECT
public:
    static constexpr int StartTimeoutMs = 5000;

    explicit ORBNamedPipeListener(QObject *parent = nullptr);
    ~ORBNamedPipeListener() override;

    // Returns once the pipe is served (true) or could not be made (false).
    bool start(const QString &pipeName);

signals:
    void signalRecieveMsg(int nMsg, QString strMsgData);

private:
    QThread *m_thread = nullptr;
    ORBPipeListener *m_listener = nullptr;
};
