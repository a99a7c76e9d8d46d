#include "CoreTestEnvironment.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBUserDataLogUtils.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

bool CoreTestEnvironment::setUp()
{
    if (!m_root.isValid())
        return false;
    qputenv("ORB_REGISTRY_DIR", m_root.filePath(QStringLiteral("registry")).toLocal8Bit());
    qputenv("ORB_RUNTIME_DIR", m_root.filePath(QStringLiteral("runtime")).toLocal8Bit());
    // The user's own files (login options, skins, avatars) stay out of reach.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, m_root.filePath(QString::fromLatin1(name)).toLocal8Bit());
    if (!QDir().mkpath(installFolder()))
        return false;
    RegistrySettings(ORBRegistryRoots::Root).setValue(ORBRegistryRoots::PathValue, installFolder());
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::UserTraceLogValue, true);
    return true;
}

QVector<QJsonObject> CoreTestEnvironment::usageRecords() const
{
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
        if (line == "}\n") {
            records.append(QJsonDocument::fromJson(object).object());
            object.clear();
        }
    }
    return records;
}
