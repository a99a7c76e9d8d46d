/*
 * Decides whether a host can be reached at all: a loopback name or address always can, and
 * otherwise getifaddrs must list an interface that is up, running and not loopback. When the list
 * cannot be read, the answer is false and errno is passed to the caller.
 */
#include "NetworkPresence.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cerrno>

namespace NetworkPresence {

bool isLoopbackHost(const QString &host)
{
    // Only the exact name "localhost", in any case, counts as a name; other host names go on to
    // the address checks.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    in_addr address {};
    if (inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1)
        return (ntohl(address.s_addr) >> 24) == 127;
    in6_addr address6 {};
    return inet_pton(AF_INET6, host.toLatin1().constData(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6);
}

bool isNetworkAlive(const QString &targetHost, int *systemError)
{
    if (systemError)
        *systemError = 0;
    if (isLoopbackHost(targetHost))
        return true;

    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        if (systemError)
            *systemError = errno;
        return false;
    }
    bool alive = false;
    // The loop stops at the first suitable interface; the list is freed in either case.
    for (const ifaddrs *entry = interfaces; entry && !alive; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        alive = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(interfaces);
    return alive;
}

} // namespace NetworkPresence
