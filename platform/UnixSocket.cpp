/*
 * Builds local socket addresses from paths and opens non-blocking listening sockets on them.
 */
#include "UnixSocket.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace UnixSocket {

bool address(const QString &path, sockaddr_un *address)
{
    const QByteArray native = QFile::encodeName(path);
    // The path must be shorter than sun_path so the zeroed struct keeps a terminating zero; an
    // empty path is refused.
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address->sun_path))
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

int create()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

int listenAt(const QString &path)
{
    sockaddr_un where {};
    if (!address(path, &where))
        return -1;
    const int fd = create();
    if (fd < 0)
        return -1;
    ::unlink(where.sun_path);
    // The old file was unlinked first because bind fails on an existing path; chmod 0700 then
    // limits who may connect, and any failed step closes the socket.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::chmod(where.sun_path, 0700) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace UnixSocket
