#pragma once

#include <QByteArray>
#include <QtGlobal>

class BlockingSocket;

// Opens a socket's way to a server through a proxy: first the connection to
// the proxy itself, then an HTTP CONNECT (with Basic authentication when a
// user is set) or a SOCKS5 connect request (RFC 1928, with the
// user/password method of RFC 1929 when the proxy asks for it). Afterwards
// the socket speaks to the server as if connected directly. Credentials
// never leave this class except towards the proxy.
namespace ProxyTunnel {

// server is a dotted address unless it holds an ASCII letter.
bool connectToProxy(BlockingSocket *socket, const QByteArray &server, quint16 port);

bool httpConnect(BlockingSocket *socket, const QByteArray &host, quint16 port, const QByteArray &user,
                 const QByteArray &password);
bool socks5Connect(BlockingSocket *socket, const QByteArray &host, quint16 port, const QByteArray &user,
                   const QByteArray &password);

bool hasAsciiLetter(const QByteArray &text);

} // namespace ProxyTunnel
