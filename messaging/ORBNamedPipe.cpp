/*
 * The client end of the pipe: each write is bounded by whatever is left of the deadline set when
 * the pipe was opened.
 */
#include "ORBNamedPipe.h"

#include <QtEndian>

ORBNamedPipe::ORBNamedPipe(QObject *parent) : QObject(parent) {}

ORBNamedPipe::~ORBNamedPipe()
{
    m_pipe.close();
    m_name.clear();
}

LocalPipe::ConnectResult ORBNamedPipe::openClient(const QString &name, QDeadlineTimer deadline)
{
    m_deadline = deadline;
    // The connect wait is the smaller of OpenWaitMs and the deadline's remaining time.
    const LocalPipe::ConnectResult result = m_pipe.connectTo(name, qMin(OpenWaitMs, remainingMs()));
    if (result == LocalPipe::ConnectResult::Connected)
        m_name = name;
    return result;
}

int ORBNamedPipe::remainingMs() const
{
    // Clamped at zero once the deadline has passed, so late writes get no wait.
    return int(qMax<qint64>(0, m_deadline.remainingTime()));
}

bool ORBNamedPipe::writeNumber(int number)
{
    char bytes[4];
    qToLittleEndian<qint32>(number, bytes);
    return m_pipe.write(bytes, sizeof bytes, remainingMs());
}

bool ORBNamedPipe::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char length[4];
    // The length counts the terminating zero, e.g. "ab" is sent as length 3.
    qToLittleEndian<quint32>(quint32(utf8.size() + 1), length);
    // The zero byte travels too: QByteArray keeps one after its data.
    return m_pipe.write(length, sizeof length, remainingMs())
           && m_pipe.write(utf8.constData(), utf8.size() + 1, remainingMs());
}
