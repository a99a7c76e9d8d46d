#pragma once

#include <QString>

// Whether a network is there to reach a host: the machine has an interface
// other than loopback that is up and running, or the host itself is a
// loopback address, which needs no network at all.
namespace NetworkPresence {

// systemError receives the error number when the interfaces could not be
// listed (0 otherwise), so a caller can tell "no network" from a failure.
bool isNetworkAlive(const QString &targetHost, int *systemError = nullptr);

bool isLoopbackHost(const QString &host);

} // namespace NetworkPresence
