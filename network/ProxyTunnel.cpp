/*
 * Opens a tunnel through a proxy over a BlockingSocket. connectToProxy first reaches the proxy,
 * then httpConnect or socks5Connect asks it for the target host and port. Each answer is read
 * either in exact sizes or up to its blank line, so the socket is left at the first byte the
 * target sends. socks5Connect runs its steps in order: the greeting, then the optional
 * user/password exchange, then the connect request.
 */
#include "ProxyTunnel.h"

#include "BlockingSocket.h"

#include <QStringBuilder>

namespace ProxyTunnel {

namespace {

// The most the proxy's answers may take, as the proxy's reply buffer has
// always been.
constexpr int ReplyLimit = 1023;

namespace Socks {
constexpr char Version = 0x05;
constexpr char NoAuthentication = 0x00;
constexpr char UserPassword = 0x02;
constexpr char UserPasswordVersion = 0x01;
constexpr char Connect = 0x01;
constexpr char Ipv4Address = 0x01;
constexpr char DomainName = 0x03;
constexpr char Ipv6Address = 0x04;
constexpr char Succeeded = 0x00;
} // namespace Socks

// Reads exactly length bytes, so that nothing of what the server sends
// through the tunnel afterwards is taken for part of the proxy's answer.
bool receiveExactly(BlockingSocket *socket, int length, QByteArray *bytes)
{
    bytes->resize(length);
    int filled = 0;
    while (filled < length) {
        const qint64 received = socket->receive(bytes->data() + filled, length - filled);
        if (received <= 0)
            return false;
        filled += int(received);
    }
    return true;
}

// The proxy's reply head, up to and including its blank line.
QByteArray receiveHttpReply(BlockingSocket *socket)
{
    QByteArray reply;
    char byte = 0;
    // Reading one byte at a time stops right at the blank line, so the server's later bytes stay
    // in the socket. Reading also stops after 1023 bytes, even without a blank line.
    while (reply.size() < ReplyLimit && !reply.endsWith("\r\n\r\n") && socket->receive(&byte, 1) == 1)
        reply.append(byte);
    return reply;
}

QByteArray portBytes(quint16 port)
{
    QByteArray bytes(2, '\0');
    // Network byte order: port 8080 (0x1F90) gives the bytes 0x1F and 0x90.
    bytes[0] = char(port >> 8);
    bytes[1] = char(port & 0xff);
    return bytes;
}

bool socks5Authenticate(BlockingSocket *socket, const QByteArray &user, const QByteArray &password)
{
    // Each length is sent in a single byte, so more than 255 bytes cannot be encoded.
    if (user.size() > 255 || password.size() > 255)
        return false;
    const QByteArray request = QByteArray(1, Socks::UserPasswordVersion) + char(user.size()) + user
        + char(password.size()) + password;
    QByteArray reply;
    if (!socket->sendAll(request) || !receiveExactly(socket, 2, &reply))
        return false;
    return !(reply.at(0) == Socks::UserPasswordVersion && reply.at(1) != 0);
}

bool socks5Request(BlockingSocket *socket, const QByteArray &host, quint16 port)
{
    QByteArray request = QByteArray(1, Socks::Version) + Socks::Connect + '\0';
    // A host with a letter is sent as a name for the proxy to resolve. Any other host must parse
    // as a dotted IPv4 address.
    if (hasAsciiLetter(host)) {
        if (host.isEmpty() || host.size() > 255)
            return false;
        request += QByteArray(1, Socks::DomainName) + char(host.size()) + host;
    } else {
        const std::optional<quint32> address = BlockingSocket::dottedAddress(host);
        if (!address)
            return false;
        request += Socks::Ipv4Address;
        request += QByteArray(reinterpret_cast<const char *>(&*address), 4);
    }
    request += portBytes(port);

    QByteArray head;
    if (!socket->sendAll(request) || !receiveExactly(socket, 4, &head))
        return false;
    if (head.at(0) != Socks::Version || head.at(1) != Socks::Succeeded)
        return false;
    // The bound address and port follow; they are of no use here, but must
    // not be left for the server's answer.
    int rest = 0;
    QByteArray length;
    // The fourth byte gives the bound address type. rest is that address plus two port bytes, so a
    // domain of length 11 means 13 more bytes.
    switch (head.at(3)) {
    case Socks::Ipv4Address: rest = 4 + 2; break;
    case Socks::Ipv6Address: rest = 16 + 2; break;
    case Socks::DomainName:
        if (!receiveExactly(socket, 1, &length))
            return false;
        rest = quint8(length.at(0)) + 2;
        break;
    default: return false;
    }
    QByteArray bound;
    return receiveExactly(socket, rest, &bound);
}

} // namespace

bool hasAsciiLetter(const QByteArray &text)
{
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

bool connectToProxy(BlockingSocket *socket, const QByteArray &server, quint16 port)
{
    if (port == 0)
        return false;
    const std::optional<quint32> address =
        hasAsciiLetter(server) ? BlockingSocket::resolve(server) : BlockingSocket::dottedAddress(server);
    return address && socket->connectTo(*address, port);
}

bool httpConnect(BlockingSocket *socket, const QByteArray &host, quint16 port, const QByteArray &user,
                 const QByteArray &password)
{
    // For example, host "example.org" with port 443 gives "CONNECT example.org:443 HTTP/1.1".
    QByteArray request = "CONNECT " + host + ':' + QByteArray::number(port) + " HTTP/1.1\r\n";
    if (!user.isEmpty())
        request += "Proxy-authorization: Basic " + QByteArray(user + ':' + password).toBase64() + "\r\n";
    request += "\r\n";
    if (!socket->sendAll(request))
        return false;
    const QByteArray reply = receiveHttpReply(socket);
    // Only a 200 status line opens the tunnel. Any other answer, including an empty one, fails.
    return reply.startsWith("HTTP/1.1 200") || reply.startsWith("HTTP/1.0 200");
}

bool socks5Connect(BlockingSocket *socket, const QByteArray &host, quint16 port, const QByteArray &user,
                   const QByteArray &password)
{
    // The greeting offers one method, no authentication. When a user is set, it offers two methods
    // by adding user/password.
    QByteArray greeting = QByteArray(1, Socks::Version) + '\x01' + Socks::NoAuthentication;
    if (!user.isEmpty()) {
        greeting[1] = '\x02';
        greeting += Socks::UserPassword;
    }
    QByteArray choice;
    if (!socket->sendAll(greeting) || !receiveExactly(socket, 2, &choice) || choice.at(0) != Socks::Version)
        return false;
    // User/password runs only when the proxy picks it and a user was offered. Any other choice
    // except no authentication fails.
    if (choice.at(1) == Socks::UserPassword && !user.isEmpty()) {
        if (!socks5Authenticate(socket, user, password))
            return false;
    } else if (choice.at(1) != Socks::NoAuthentication) {
        return false;
    }
    return socks5Request(socket, host, port);
}

} // namespace ProxyTunnel
