#pragma once

// Whether the process at the other end of a connected local socket runs as
// the calling user. The runtime folder already keeps other users out; the
// servers ask as well, as a connected socket can be handed on.
namespace PeerCredentials {

bool isSameUser(int socketDescriptor);

} // namespace PeerCredentials
