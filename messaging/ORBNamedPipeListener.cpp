#include "ORBNamedPipeListener.h"

#include "ORBPipeListener.h"

#include <QThread>

ORBNamedPipeListener::ORBNamedPipeListener(QObject *parent) : QObject(parent), m_thread(new QThread(this)) {}

ORBNamedPipeListener::~ORBNamedPipeListener()
{
    // The job looks at its stop flag between short waits, so the thread ends
    // on its own; nothing is killed in the middle of a message.
    if (m_listener)
        m_listener->stop();
    m_thread->quit();
    m_thread->wait();
    delete m_listener;
}

bool ORBNamedPipeListener::start(const QString &pipeName)
{
    if (m_listener)
        return false;
    m_listener = new ORBPipeListener(pipeName);
    m_listener->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_listener, &ORBPipeListener::slotThreadExecute, Qt::DirectConnection);
    connect(m_listener, &ORBPipeListener::signalRecieveMsg, this, &ORBNamedPipeListener::signalRecieveMsg,
            Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
    return m_listener->waitUntilListening(StartTimeoutMs);
}
