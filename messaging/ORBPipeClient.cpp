#include "ORBPipeClient.h"

#include "ORBNamedPipe.h"

#include <QtEndian>

namespace {

constexpr int kNumberSize = 4;
constexpr int kHeaderSize = 8;

} // namespace

ORBPipeClient::ORBPipeClient(std::unique_ptr<LocalPipe> connection, int timeoutMs)
    : m_connection(std::move(connection)), m_deadline(timeoutMs)
{
}

ORBPipeClient::State ORBPipeClient::read()
{
    char chunk[64 * 1024];
    for (;;) {
        // Never more than the message still needs: what follows it is no
        // business of this server.
        const qint64 wanted = m_header.size() < kHeaderSize ? kHeaderSize - m_header.size()
                                                            : qint64(m_textLength) - m_text.size();
        const qint64 got = m_connection->readAvailable(chunk, qMin<qint64>(wanted, sizeof chunk));
        if (got == 0)
            return State::Reading;
        if (got < 0)
            return giveUp();
        const State state = received(chunk, got);
        if (state != State::Reading)
            return state;
    }
}

ORBPipeClient::State ORBPipeClient::received(const char *data, qint64 size)
{
    if (m_header.size() < kHeaderSize) {
        m_header.append(data, int(size));
        if (m_header.size() < kHeaderSize)
            return State::Reading;
        m_textLength = qFromLittleEndian<quint32>(m_header.constData() + kNumberSize);
        // A message whose text claims an absurd length is dropped whole:
        // acting on its number alone could do what the sender never asked for.
        if (m_textLength > ORBNamedPipe::MaxTextBytes)
            return State::Broken;
        return m_textLength == 0 ? State::Complete : State::Reading;
    }
    m_text.append(data, int(size));
    return quint32(m_text.size()) < m_textLength ? State::Reading : State::Complete;
}

ORBPipeClient::State ORBPipeClient::giveUp() const
{
    return m_header.size() < kNumberSize ? State::Silent : State::Broken;
}

int ORBPipeClient::number() const
{
    return qFromLittleEndian<qint32>(m_header.constData());
}

QString ORBPipeClient::text() const
{
    const int end = m_text.indexOf('\0');
    return QString::fromUtf8(m_text.constData(), end < 0 ? m_text.size() : end);
}
