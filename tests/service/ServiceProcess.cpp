/*
 * Runs the service program found next to the test binary. start() launches it on port 0, waits for
 * its first output line and takes the chosen port from that line. stop() ends the process, and the
 * destructor calls stop() for a process that is still running.
 */
#include "ServiceProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

QString ServiceProcess::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/orb-service");
}

bool ServiceProcess::start(const QString &dataFolder, const QString &logFile)
{
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataFolder};
    if (!logFile.isEmpty())
        arguments << QStringLiteral("--log") << logFile;
    m_process.start(program(), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(10000);
    // Stops waiting once a whole line is ready, ten seconds have passed, or the process has
    // exited.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const QByteArray line = m_process.readLine().trimmed();
    const QByteArray prefix("listening on 127.0.0.1:");
    if (!line.startsWith(prefix))
        return false;
    bool ok = false;
    m_port = static_cast<quint16>(line.mid(prefix.size()).toUInt(&ok));
    return ok && m_port != 0;
}

int ServiceProcess::stop()
{
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        // Killed after ten seconds; -1 tells the caller that SIGTERM was not enough.
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}
