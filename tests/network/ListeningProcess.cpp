/*
 * Runs a server program under QProcess and decides when it is ready: startAnnounced reads the port
 * from its first stdout line, and startOnPort probes a known port until a connection succeeds.
 * Both give up after 15 seconds. The port found feeds url(), and stop(), which the destructor also
 * runs, ends the process.
 */
#include "ListeningProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
constexpr int StartTimeoutMs = 15000;
}

ListeningProcess::~ListeningProcess()
{
    stop();
}

bool ListeningProcess::startAnnounced(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(StartTimeoutMs))
        return false;
    const QByteArray marker = "listening on 127.0.0.1:";
    QDeadlineTimer deadline(StartTimeoutMs);
    // Waits for a whole line, not just some bytes, within what is left of the same deadline.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith(marker))
        return false;
    m_port = quint16(line.mid(marker.size()).toUInt());
    return m_port != 0;
}

bool ListeningProcess::startOnPort(const QString &program, const QStringList &arguments, quint16 port)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(StartTimeoutMs))
        return false;
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(500)) {
            m_port = port;
            return true;
        }
        // The server is still starting: its own start-up is what we wait on.
        m_process.waitForFinished(50);
    }
    return false;
}

QString ListeningProcess::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QByteArray ListeningProcess::errors()
{
    return m_process.readAllStandardError();
}

void ListeningProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Asks the process to end first, and kills it only after five seconds.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

quint16 ListeningProcess::freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString ListeningProcess::buildProgram(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}
