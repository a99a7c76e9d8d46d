/*
 * A single thread polls the listening end together with every client whose message is still coming
 * in. Each serve call reads whatever arrived and finishes complete, silent, broken or expired
 * clients, passing results to the receiver on this thread. It then accepts new clients and sheds
 * the largest holders when held text grows too large.
 */
#include "ORBPipeServer.h"

#include "ORBNamedPipe.h"

#include <poll.h>

#include <algorithm>

bool ORBPipeServer::listen(const QString &pipeName)
{
    return m_pipe.listen(pipeName);
}

void ORBPipeServer::serve(int waitMs, const Receiver &receiver)
{
    std::vector<pollfd> watched;
    watched.reserve(m_clients.size() + 1);
    for (const auto &client : m_clients)
        watched.push_back({client->descriptor(), POLLIN, 0});
    // After an accept that found nothing, the listener is left out of one poll so that a ready
    // flag with no client cannot spin; the next call watches it again.
    const bool watchListener = !m_acceptStalled;
    if (watchListener)
        watched.push_back({m_pipe.listenDescriptor(), POLLIN, 0});
    m_acceptStalled = false;

    // Client entries match m_clients by index, and the listener entry comes last.
    if (::poll(watched.data(), nfds_t(watched.size()), nextWaitMs(waitMs)) < 0)
        return; // interrupted: the caller comes back at once

    // From the back, so that finishing a client leaves the indices of the
    // ones still to look at as they were.
    for (size_t index = m_clients.size(); index-- > 0;) {
        ORBPipeClient::State state = ORBPipeClient::State::Reading;
        if (watched[index].revents != 0)
            state = m_clients[index]->read();
        if (state == ORBPipeClient::State::Reading && m_clients[index]->deadline().hasExpired())
            state = m_clients[index]->giveUp();
        if (state != ORBPipeClient::State::Reading)
            finish(index, state, receiver);
    }
    // back() is the listener entry only when it was watched.
    if (watchListener && watched.back().revents != 0)
        acceptClients(receiver);
    keepWithinHeldBytes(receiver);
}

void ORBPipeServer::acceptClients(const Receiver &receiver)
{
    bool tookOne = false;
    while (std::unique_ptr<LocalPipe> connection = m_pipe.takeClient()) {
        tookOne = true;
        // When full, the oldest client is given up to make room.
        if (int(m_clients.size()) >= MaxClients)
            finish(0, m_clients.front()->giveUp(), receiver);
        m_clients.push_back(std::make_unique<ORBPipeClient>(std::move(connection), ORBNamedPipe::ClientTimeoutMs));
        // A sender writes right after it connects: most messages are
        // there already, and need no further wait.
        const ORBPipeClient::State state = m_clients.back()->read();
        if (state != ORBPipeClient::State::Reading)
            finish(m_clients.size() - 1, state, receiver);
    }
    m_acceptStalled = !tookOne;
}

void ORBPipeServer::finish(size_t index, ORBPipeClient::State state, const Receiver &receiver)
{
    // Removed before the receiver runs, so the receiver sees the list already updated.
    const std::unique_ptr<ORBPipeClient> client = std::move(m_clients[index]);
    m_clients.erase(m_clients.begin() + qptrdiff(index));
    switch (state) {
    case ORBPipeClient::State::Complete:
        receiver(client->number(), client->text());
        break;
    case ORBPipeClient::State::Silent:
        // Reported as such; receivers ignore numbers they do not know.
        receiver(ORBNamedPipe::ReadFailed, QString());
        break;
    case ORBPipeClient::State::Broken:
    case ORBPipeClient::State::Reading:
        break;
    }
}

void ORBPipeServer::keepWithinHeldBytes(const Receiver &receiver)
{
    // Drops the client holding the most text, one at a time, until the total is within the limit.
    while (heldBytes() > MaxHeldBytes) {
        const auto largest = std::max_element(m_clients.begin(), m_clients.end(), [](const auto &a, const auto &b) {
            return a->heldBytes() < b->heldBytes();
        });
        finish(size_t(largest - m_clients.begin()), (*largest)->giveUp(), receiver);
    }
}

qint64 ORBPipeServer::heldBytes() const
{
    qint64 total = 0;
    for (const auto &client : m_clients)
        total += client->heldBytes();
    return total;
}

int ORBPipeServer::nextWaitMs(int waitMs) const
{
    qint64 wait = waitMs;
    for (const auto &client : m_clients)
        wait = qMin(wait, qMax<qint64>(0, client->deadline().remainingTime()));
    return int(wait);
}
