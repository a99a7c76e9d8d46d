/*
 * Builds a fresh service under test. start() points HOME at a temporary root, runs the program's
 * init to create the sample data with the demo password, and then launches the server on that
 * data. admin() runs one operator command on the same data folder.
 */
#include "SampleService.h"

#include <QJsonDocument>
#include <QProcess>

bool SampleService::start()
{
    if (!m_root.isValid())
        return false;
    // Set before any child process starts, so the service and every later curl run inherit it.
    qputenv("HOME", m_root.path().toLocal8Bit());
    QProcess init;
    init.start(ServiceProcess::program(), {QStringLiteral("init"), dataFolder(), QStringLiteral("--demo-password"),
                                           QString::fromLatin1(DemoPassword)});
    if (!init.waitForFinished(60000) || init.exitCode() != 0)
        return false;
    return m_service.start(dataFolder(), logFile());
}

QJsonObject SampleService::getJson(const QString &path)
{
    return QJsonDocument::fromJson(get(path).body).object();
}

int SampleService::admin(const QStringList &arguments, const QByteArray &input)
{
    QProcess admin;
    admin.start(ServiceProcess::program(),
                QStringList{QStringLiteral("admin"), QStringLiteral("--data"), dataFolder()} + arguments);
    admin.write(input);
    // Closing stdin lets a command that reads input see its end.
    admin.closeWriteChannel();
    if (!admin.waitForFinished(60000))
        return -1;
    return admin.exitCode();
}
