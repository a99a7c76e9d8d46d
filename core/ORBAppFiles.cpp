#include "ORBAppFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ORBAppFiles {

namespace {

QString standInPath(const QString &relative)
{
    // userDataFolder already ends in "/", so "Config/a.ini" becomes ".../ORB/app/Config/a.ini".
    return userDataFolder() + QStringLiteral("app/") + relative;
}

QString inPlacePath(const QString &applicationFolder, const QString &relative)
{
    return QDir(applicationFolder).filePath(relative);
}

} // namespace

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ORB/");
}

QString writablePath(const QString &applicationFolder, const QString &relative)
{
    // Writability is tested on the folder, not on the target file.
    return QFileInfo(applicationFolder).isWritable() ? inPlacePath(applicationFolder, relative) : standInPath(relative);
}

QString readablePath(const QString &applicationFolder, const QString &relative)
{
    const QString standIn = standInPath(relative);
    return QFileInfo::exists(standIn) ? standIn : inPlacePath(applicationFolder, relative);
}

} // namespace ORBAppFiles
