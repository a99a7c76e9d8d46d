/*
 * Implements the test fixture for the channel installer. setUp starts the download fixture, points
 * the workbench service's registry value at it and then calls reset, which clears registry groups,
 * folders and the request log before each test. The publishing helpers run orb-service admin
 * commands against the service's data folder. The static helpers start processes, pack folders
 * with zip or 7z, and read, write and list files. The fixture's folders come from DownloadFixture
 * paths and from the user's generic data location.
 */
#include "ChannelFixture.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

bool ChannelFixture::setUp(const QString &workbenchVersion)
{
    // Returns false at once when the download service does not start; the registry is left
    // unchanged then.
    if (!m_download.setUp())
        return false;
    // Stores the service's base URL under the workbench service's value name, so the registry
    // names the local service as the workbench host.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::WorkbenchService), m_download.service().baseUrl());
    // Stored before reset(), which builds the application folder from it.
    m_workbenchVersion = workbenchVersion;
    return reset();
}

bool ChannelFixture::reset()
{
    // Removing an empty key clears the Channels and Apps groups whole, while only the UpdateTime
    // value is dropped from the root.
    for (const QString &key : {ORBRegistryRoots::Channels, ORBRegistryRoots::Apps})
        RegistrySettings(key).remove(QString());
    RegistrySettings(ORBRegistryRoots::Root).remove(QStringLiteral("UpdateTime"));
    // removeRecursively returns true for a missing folder and its result is not checked here, so a
    // first reset on a fresh tree goes through.
    for (const QString &folder : {root(), userDataFolder(), m_download.filePath(QStringLiteral("sources")),
                                  m_download.filePath(QStringLiteral("outside")), m_download.dataPath(QStringLiteral("workbench")),
                                  m_download.dataPath(QStringLiteral("channels")), m_download.dataPath(QStringLiteral("channel")),
                                  m_download.dataPath(QStringLiteral("tools"))})
        QDir(folder).removeRecursively();
    // The log is emptied in place rather than deleted; reset fails only when an existing log
    // cannot be truncated.
    QFile log(m_download.filePath(QStringLiteral("requests.log")));
    if (log.exists() && !log.resize(0))
        return false;
    m_applicationFolder = path(QStringLiteral("Channels/ORBHomePage/") + m_workbenchVersion);
    // Both folders are created again after the removal above, and reset returns false if either
    // one cannot be made.
    return QDir().mkpath(m_applicationFolder) && QDir().mkpath(userDataFolder());
}

QString ChannelFixture::userDataFolder() const
{
    // The result ends with a slash, so callers append names without one, as in channel/packages.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ORB/");
}

bool ChannelFixture::writeChannelList(const QByteArray &ini) const
{
    return writeFile(m_applicationFolder + QStringLiteral("/channel.ini"), ini);
}

bool ChannelFixture::publishChannel(int id, const QString &name, const QString &version, const QString &folder,
                                    const QString &format)
{
    // Runs the orb-service program from this test's own folder, with the service's data folder as
    // --data; the result is true only for exit code 0.
    return runProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-service"),
                      {QStringLiteral("admin"), QStringLiteral("--data"), m_download.dataPath(QString()),
                       QStringLiteral("publish-channel"), QStringLiteral("--id"), QString::number(id),
                       QStringLiteral("--version"), version, QStringLiteral("--from"), folder, QStringLiteral("--name"),
                       name, QStringLiteral("--format"), format})
           == 0;
}

bool ChannelFixture::publishList(const QByteArray &ini)
{
    const QString file = m_download.filePath(QStringLiteral("sources/channel.ini"));
    // The list is first written to sources/channel.ini and then published from there; if the write
    // fails, orb-service is not run.
    return writeFile(file, ini)
           && runProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-service"),
                         {QStringLiteral("admin"), QStringLiteral("--data"), m_download.dataPath(QString()),
                          QStringLiteral("publish-list"), QStringLiteral("--from"), file})
                  == 0;
}

QJsonDocument ChannelFixture::serviceData(const QString &name) const
{
    // An unreadable file gives an empty byte array, which fromJson turns into a null document.
    return QJsonDocument::fromJson(readFile(m_download.dataPath(name)));
}

bool ChannelFixture::setServiceData(const QString &name, const QJsonDocument &document)
{
    return writeFile(m_download.dataPath(name), document.toJson());
}

int ChannelFixture::runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The child's output goes straight to this process's output, so nothing has to be read back.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // A program that does not end within two minutes is killed, given ten more seconds to go, and
    // reported as -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(10000);
        return -1;
    }
    // A crash gives -1 whatever exitCode() holds.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ChannelFixture::makeProgramFolder(const QString &name, const QByteArray &marker) const
{
    const QString folder = m_download.filePath(QStringLiteral("sources/") + name);
    QDir().mkpath(folder + QStringLiteral("/doc"));
    // run.sh echoes the marker, so running an installed copy shows which package it came from.
    writeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\necho " + marker + "\n");
    // Owner read, write and execute plus group read and execute; readme.txt keeps the default
    // permissions.
    QFile::setPermissions(folder + QStringLiteral("/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    writeFile(folder + QStringLiteral("/doc/readme.txt"), marker);
    return folder;
}

bool ChannelFixture::pack(const QString &tool, const QString &folder, const QString &archive)
{
    // The old archive is removed first, because zip and 7z would otherwise add to it.
    QFile::remove(archive);
    QProcess process;
    process.setWorkingDirectory(folder);
    if (tool == QLatin1String("zip"))
        process.start(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")});
    else
        process.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t7z"),
                                             archive, QStringLiteral("./*")});
    // A tool that has not finished within a minute counts as failed.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ChannelFixture::writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, and the write counts only if every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ChannelFixture::readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ChannelFixture::listTree(const QString &folder)
{
    QStringList entries;
    // Hidden and system entries are included, and each folder is listed as an entry of its own, as
    // in doc and doc/readme.txt.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted, so that lists compare without regard to directory order.
    entries.sort();
    return entries;
}

QStringList ChannelFixture::names(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

QStringList ChannelFixture::queries(const QString &path) const
{
    QStringList list;
    // Each logged request becomes its method and query joined by a space, such as POST dbid=103.
    for (const QJsonObject &request : m_download.requestsFor(path))
        list.append(request.value(QStringLiteral("method")).toString() + QLatin1Char(' ')
                    + request.value(QStringLiteral("query")).toString());
    return list;
}
