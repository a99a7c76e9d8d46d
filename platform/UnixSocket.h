#pragma once

#include <QString>

struct sockaddr_un;

// Local stream sockets as the pipes and the window sockets use them:
// non-blocking and closed on exec, so every wait is a poll with a time-out of
// the caller's choosing.
namespace UnixSocket {

// False when the path does not fit a socket address.
bool address(const QString &path, sockaddr_un *address);
int create();
// A listening socket at path, replacing whatever file was there; -1 on failure.
int listenAt(const QString &path);

} // namespace UnixSocket
