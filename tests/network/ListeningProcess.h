#pragma once

#include <QProcess>
#include <QStringList>

// A server of a test run as a real process on a loopback port: either one
// that picks its own port and prints "listening on 127.0.0.1:PORT" first
// (orb-service, the test's HTTP peer), or one given a free port in its
// configuration (the proxies), which counts as up once it accepts
// connections. Ended when the object goes.
class ListeningProcess
{
public:
    ListeningProcess() = default;
    ~ListeningProcess();
    ListeningProcess(const ListeningProcess &) = delete;
    ListeningProcess &operator=(const ListeningProcess &) = delete;

    // Starts program and waits (bounded) for its "listening on" line.
    bool startAnnounced(const QString &program, const QStringList &arguments);
    // Starts program, which was told to listen on port, and waits (bounded)
    // until the port accepts a connection.
    bool startOnPort(const QString &program, const QStringList &arguments, quint16 port);
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    // What the program wrote on its error channel, for failure messages.
    QByteArray errors();
    void stop();

    // A loopback port that was free a moment ago.
    static quint16 freePort();
    // The program beside the test, in the build's program folder.
    static QString buildProgram(const QString &name);

private:
    QProcess m_process;
    quint16 m_port = 0;
};
