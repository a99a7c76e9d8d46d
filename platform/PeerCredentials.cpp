/*
 * Asks the kernel for the peer's credentials with SO_PEERCRED and compares the peer's uid with the
 * caller's real uid; a failed getsockopt gives false.
 */
#include "PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace PeerCredentials {

bool isSameUser(int socketDescriptor)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == ::getuid();
}

} // namespace PeerCredentials
