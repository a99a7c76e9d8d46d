#pragma once

#include <QString>
#include <QUrl>

// The proxy through which the workbench's own sockets (and the download
// library) reach a server: direct, the system's proxy, or the one the user
// entered in the options. Read from the registry before every connection, so
// a change in the options takes effect with the next request.
struct ProxySettings
{
    enum Type { ProxyNone = 0, ProxyHttp = 1, ProxySocks5 = 2 };

    int type = ProxyNone;
    QString server;
    QString port;
    QString user;
    // Clear text, only ever in memory.
    QString password;

    // Reads the options (and, for the system proxy, the Internet Settings key
    // or the environment) and stores the result as the process-wide record.
    // target, when given, lets the environment's no_proxy list and the
    // per-scheme variables apply; the registry readings do not depend on it.
    // Safe to call from any number of threads at once.
    static ProxySettings load(const QUrl &target = QUrl());
    // A copy of the record the last load stored.
    static ProxySettings current();

    // The port as a number; 0 when the text is not a port.
    quint16 portNumber() const;
    bool operator==(const ProxySettings &other) const;
};
