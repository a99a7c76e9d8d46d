#include "ORBNamedPipe.h"

#include <QtEndian>

ORBNamedPipe::ORBNamedPipe(QObject *parent) : QObject(parent) {}

ORBNamedPipe::~ORBNamedPipe()
{
    m_pipe.close();
    m_name.clear();
}

bool ORBNamedPipe::createServer(const QString &name)
{
    if (!m_pipe.listen(name))
        return false;
    m_name = name;
    return true;
}

bool ORBNamedPipe::waitForClient(int timeoutMs)
{
    if (m_pipe.waitForClient(timeoutMs) != LocalPipe::WaitResult::Connected)
        return false;
    m_clientDeadline.setRemainingTime(ClientTimeoutMs);
    return true;
}

void ORBNamedPipe::disconnectClient()
{
    m_pipe.disconnectClient();
}

bool ORBNamedPipe::openClient(const QString &name)
{
    if (!m_pipe.connectTo(name, OpenWaitMs))
        return false;
    m_name = name;
    m_clientDeadline.setRemainingTime(ClientTimeoutMs);
    return true;
}

bool ORBNamedPipe::writeNumber(int number)
{
    char bytes[4];
    qToLittleEndian<qint32>(number, bytes);
    return m_pipe.write(bytes, sizeof bytes, int(m_clientDeadline.remainingTime()));
}

int ORBNamedPipe::readNumber()
{
    char bytes[4];
    if (!m_pipe.read(bytes, sizeof bytes, int(m_clientDeadline.remainingTime())))
        return ReadFailed;
    return qFromLittleEndian<qint32>(bytes);
}

bool ORBNamedPipe::writeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    char length[4];
    qToLittleEndian<quint32>(quint32(utf8.size() + 1), length);
    const int timeout = int(m_clientDeadline.remainingTime());
    // The zero byte travels too: QByteArray keeps one after its data.
    return m_pipe.write(length, sizeof length, timeout) && m_pipe.write(utf8.constData(), utf8.size() + 1, timeout);
}

QString ORBNamedPipe::readText(bool *ok)
{
    if (ok)
        *ok = false;
    char lengthBytes[4];
    if (!m_pipe.read(lengthBytes, sizeof lengthBytes, int(m_clientDeadline.remainingTime())))
        return QString();
    const quint32 length = qFromLittleEndian<quint32>(lengthBytes);
    if (length > MaxTextBytes)
        return QString();

    // Grown as bytes arrive, so a peer that claims much and sends little
    // costs only what it sent.
    constexpr quint32 kChunk = 64 * 1024;
    QByteArray bytes;
    while (quint32(bytes.size()) < length) {
        const quint32 part = qMin(kChunk, length - quint32(bytes.size()));
        const int offset = bytes.size();
        bytes.resize(offset + int(part));
        if (!m_pipe.read(bytes.data() + offset, part, int(m_clientDeadline.remainingTime())))
            return QString();
    }
    const int end = bytes.indexOf('\0');
    if (ok)
        *ok = true;
    return QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
}
