#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A running orb-service on a free loopback port, for the tests: started
// with --port 0 on a data folder, its address read from the first line.
class ServiceProcess
{
public:
    ~ServiceProcess();

    bool start(const QString &dataFolder, const QString &logFile = QString());
    // SIGTERM, then the exit code (-1 when it did not end in time).
    int stop();

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString url(const QString &path) const { return baseUrl() + path; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString errorOutput() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    static QString program();

private:
    QProcess m_process;
    quint16 m_port = 0;
};
