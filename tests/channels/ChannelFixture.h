#pragma once

#include "../network/DownloadFixture.h"

#include <QJsonDocument>
#include <QString>
#include <QStringList>

// An install tree of the workbench in a temporary folder, the user's data
// folder beside it, and orb-service (request log on) as the workbench
// service: "<root>/Channels/ORBHomePage/<version>/" is the application folder.
class ChannelFixture
{
public:
    // Once per test program: the registry store stays open for the process.
    bool setUp(const QString &workbenchVersion = QStringLiteral("1.0.0.0"));
    // Before each test: an empty install tree and data folder, no channel,
    // application or update values in the registry, nothing published, an
    // empty request log.
    bool reset();

    DownloadFixture &service() { return m_download; }
    QString root() const { return m_download.filePath(QStringLiteral("install")); }
    QString applicationFolder() const { return m_applicationFolder; }
    QString userDataFolder() const;
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    // The queries of the service's requests of path, oldest first (the log
    // is written just after the answer: wait for it with QTRY_COMPARE).
    QStringList queries(const QString &path) const;
    // Writes "channel.ini" into the application folder.
    bool writeChannelList(const QByteArray &ini) const;
    // Publishes folder's content as the package of channel id with
    // "orb-service admin publish-channel"; format "zip" or "7z".
    bool publishChannel(int id, const QString &name, const QString &version, const QString &folder,
                        const QString &format = QStringLiteral("zip"));
    // Publishes ini as the new channel list ("orb-service admin publish-list").
    bool publishList(const QByteArray &ini);
    // A JSON file of the service's data folder, as the service reads it.
    QJsonDocument serviceData(const QString &name) const;
    bool setServiceData(const QString &name, const QJsonDocument &document);
    // Runs program to its end (two minutes at most); its exit code, -1 when
    // it crashed or did not end.
    static int runProgram(const QString &program, const QStringList &arguments);
    // A folder whose files become a package: "run.sh" is executable.
    QString makeProgramFolder(const QString &name, const QByteArray &marker) const;
    // Packs folder's content with "zip" (Info-ZIP) or "7z" into archive.
    static bool pack(const QString &tool, const QString &folder, const QString &archive);
    static bool writeFile(const QString &path, const QByteArray &bytes);
    static QByteArray readFile(const QString &path);
    // Every file and folder below folder, relative, sorted.
    static QStringList listTree(const QString &folder);
    static QStringList names(std::initializer_list<const char *> texts);

private:
    DownloadFixture m_download;
    QString m_applicationFolder;
    QString m_workbenchVersion;
};
