/*
 * Picks a companion's file among the version-named subfolders of a base folder.
 * NewestVersionFolder ranks every subfolder by ORBVersion::compare, whether or not it holds the
 * file. NewestRunnableVersion ranks only the subfolders that hold an executable file of that name.
 */
#include "ORBCompanionPaths.h"

#include "ORBVersion.h"

#include <QDir>
#include <QFileInfo>

namespace ORBCompanionPaths {

QString NewestVersionFolder(const QString &base, const QString &fileName)
{
    // Name order is not version order ("10.0" sorts before "9.0"), so the loop below compares
    // every folder.
    const QStringList folders = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (folders.isEmpty())
        return QStringLiteral("0.0.0.0");
    // Starting from the first folder, a later one replaces it only when strictly newer, so equal
    // versions keep the earlier name.
    QString newest = folders.first();
    for (const QString &folder : folders) {
        if (ORBVersion::compare(folder, newest) > 0)
            newest = folder;
    }
    return base + QLatin1Char('/') + newest + QLatin1Char('/') + fileName;
}

QString NewestRunnableVersion(const QString &base, const QString &fileName)
{
    QString newest;
    for (const QString &folder : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo program(base + QLatin1Char('/') + folder + QLatin1Char('/') + fileName);
        // The best so far is a full path, so its folder name is taken back out for the comparison.
        if (program.isFile() && program.isExecutable()
            && (newest.isEmpty() || ORBVersion::compare(folder, QFileInfo(newest).dir().dirName()) > 0))
            newest = program.filePath();
    }
    return newest;
}

} // namespace ORBCompanionPaths
