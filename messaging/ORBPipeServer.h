#pragma once

#include "ORBPipeClient.h"
#include "platform/LocalPipe.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The server end of a named pipe: serves its clients side by side, each with
// its own deadline, so a client that is slow or writes nothing never delays
// another. What it holds is bounded: at most MaxClients connections (a new
// client ends the oldest one) and MaxHeldBytes of texts across all of them
// (the client holding the most is dropped first).
class ORBPipeServer
{
public:
    static constexpr int MaxClients = 64;
    // Room for a few of the largest messages at once.
    static constexpr qint64 MaxHeldBytes = 64 * 1024 * 1024;

    using Receiver = std::function<void(int number, const QString &text)>;

    bool listen(const QString &pipeName);
    // Waits up to waitMs for clients and data, then takes new clients, reads
    // what arrived and hands every message that ends to the receiver.
    void serve(int waitMs, const Receiver &receiver);

    // Bytes of text held for all clients together.
    qint64 heldBytes() const;

private:
    void acceptClients(const Receiver &receiver);
    void finish(size_t index, ORBPipeClient::State state, const Receiver &receiver);
    void keepWithinHeldBytes(const Receiver &receiver);
    int nextWaitMs(int waitMs) const;

    LocalPipe m_pipe;
    // In the order the clients came, the oldest first.
    std::vector<std::unique_ptr<ORBPipeClient>> m_clients;
    // A waiting connection that could not be taken (out of descriptors)
    // would make every wait return at once: the next wait leaves it alone.
    bool m_acceptStalled = false;
};
