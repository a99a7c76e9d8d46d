/*
 * Builds the private folder tree for a test program by pointing environment variables at
 * subfolders of a temporary directory. It then writes registry values that set the install path,
 * switch on the user trace log, and send each listed service host to a loopback port that refuses
 * connections. usageRecords waits until pending usage records are delivered, then parses the
 * mirror file in the install folder. setUp has to run before the code under test reads those
 * variables or writes its first record.
 */
#include "CoreTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

bool CoreTestEnvironment::setUp()
{
    // The temporary directory could not be created, so there is no private world to build.
    if (!m_root.isValid())
        return false;
    const QList<QPair<const char *, const char *>> folders = {
        {"ORB_REGISTRY_DIR", "registry"}, {"ORB_RUNTIME_DIR", "runtime"}, {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},    {"XDG_DATA_HOME", "data"},      {"XDG_CACHE_HOME", "cache"}};
    for (const auto &folder : folders)
        qputenv(folder.first, QFile::encodeName(m_root.filePath(QLatin1String(folder.second))));
    if (!QDir().mkpath(installFolder()))
        return false;
    RegistrySettings(ORBRegistryRoots::Root).setValue(ORBRegistryRoots::PathValue, installFolder());
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::UserTraceLogValue, true);
    // No request (usage uploads, server queries) leaves the test unless it
    // starts a service itself: loopback port 1 refuses every connection.
    RegistrySettings services(ORBRegistryRoots::Services);
    for (const auto service : {ORBServiceHosts::WorkbenchService, ORBServiceHosts::UpdateService,
                               ORBServiceHosts::ClientWebService, ORBServiceHosts::ServiceSite,
                               ORBServiceHosts::AccountApi})
        services.setValue(ORBServiceHosts::valueName(service), QStringLiteral("http://127.0.0.1:1"));
    return true;
}

QVector<QJsonObject> CoreTestEnvironment::usageRecords() const
{
    // Waiting for delivery first means records written just before this call are already in the
    // file.
    ORBUserDataLogUtils::instance().waitUntilDelivered();
    QVector<QJsonObject> records;
    QFile file(QDir(installFolder()).filePath(ORBUserDataLogUtils::MirrorFileName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return records;
    // Each record is an indented object whose closing brace stands alone on
    // its line.
    QByteArray object;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        object += line;
        // Only an exact "}\n" line ends an object; Text mode has already turned any CRLF into
        // "\n". A final object whose brace lacks a newline is not appended.
        if (line == "}\n") {
            records.append(QJsonDocument::fromJson(object).object());
            object.clear();
        }
    }
    return records;
}
