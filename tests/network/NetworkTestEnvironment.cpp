/*
 * Extends CoreTestEnvironment with home and XDG folders under its own root and with the file
 * trace; setUp must run before startTrace, which uses the core's paths.
 */
#include "NetworkTestEnvironment.h"

#include "core/ORBFileTrace.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>

bool NetworkTestEnvironment::setUp()
{
    if (!m_core.setUp())
        return false;
    const QList<QPair<const char *, QString>> folders{
        {"HOME", QStringLiteral("home")},
        {"XDG_CONFIG_HOME", QStringLiteral("home/.config")},
        {"XDG_DATA_HOME", QStringLiteral("home/.local/share")},
        {"XDG_CACHE_HOME", QStringLiteral("home/.cache")},
    };
    for (const auto &folder : folders) {
        const QString path = m_core.filePath(folder.second);
        // Any folder that cannot be made fails the whole setup.
        if (!QDir().mkpath(path))
            return false;
        qputenv(folder.first, QFile::encodeName(path));
    }
    return true;
}

void NetworkTestEnvironment::startTrace(int level)
{
    QDir(logFolder()).removeRecursively();
    QDir().mkpath(logFolder());
    // The level is written to the registry before the trace starts.
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::TraceLevelValue, level);
    ORBFileTrace::instance().start(logFolder());
}

QString NetworkTestEnvironment::traceText() const
{
    QFile file(ORBFileTrace::instance().fileName());
    // An unreadable trace file gives empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
