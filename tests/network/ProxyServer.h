#pragma once

#include "ListeningProcess.h"

#include <QString>

// A real proxy started by a test on a free loopback port, with its
// configuration and log in the test's own folder: tinyproxy for HTTP
// CONNECT (with Basic authentication when credentials are set) or dante for
// SOCKS5 (with the user/password method when they are). Dante checks
// passwords against the system's user files, so it runs in a mount
// namespace of its own in which a user file made by the test stands in for
// them; nothing outside the test's process tree sees it.
class ProxyServer
{
public:
    enum Kind { HttpProxy, Socks5Proxy };

    ProxyServer(Kind kind, const QString &folder);
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    // Why this kind of proxy cannot run here (a missing program), or empty.
    static QString unavailableReason(Kind kind);

    void setCredentials(const QString &user, const QString &password);
    // Starts the proxy and waits until it takes connections.
    bool start();
    void stop() { m_process.stop(); }

    quint16 port() const { return m_process.port(); }
    QString log() const;

private:
    bool writeTinyproxyConfig(quint16 port) const;
    bool writeDanteConfig(quint16 port) const;
    QString path(const QString &name) const;

    Kind m_kind;
    QString m_folder;
    QString m_user;
    QString m_password;
    ListeningProcess m_process;
};
