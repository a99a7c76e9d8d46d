/*
 * Opens one TCP connection to a loopback port, sends the whole request with a single send, and
 * reads until the peer closes, an error occurs or the buffer is full. It returns -1 if socket,
 * connect or a short send fails.
 */
#include "plain_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

long plain_http_request(uint16_t port, const char *request, size_t length, char *buffer, size_t capacity)
{
    const int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    struct sockaddr_in peer = {0};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    long received = -1;
    if (connect(fd, (const struct sockaddr *)&peer, sizeof peer) == 0
        && send(fd, request, length, MSG_NOSIGNAL) == (ssize_t)length) {
        received = 0;
        ssize_t n;
        /* It stops once the buffer is full even if more data is waiting; a later recv error keeps
           the count already read. */
        while ((size_t)received < capacity && (n = recv(fd, buffer + received, capacity - (size_t)received, 0)) > 0)
            received += n;
    }
    close(fd);
    return received;
}
