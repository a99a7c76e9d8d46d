#include "ORBStagedInstall.h"

#include "ORBPackageFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace ORBStagedInstall {

namespace {

constexpr int kNameAttempts = 16;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A new empty folder beside the target, hidden by its leading dot; made with
// the mode of any new folder (0777 under the umask), which it keeps once
// renamed into place.
QString makeUniqueFolder(const QString &parent, const QString &prefix)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = parent + QStringLiteral("/.") + prefix
                             + QString::number(QRandomGenerator::global()->generate(), 36);
        if (::mkdir(encoded(path).constData(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

bool renamePath(const QString &from, const QString &to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

void removeTree(const QString &path)
{
    // A link is removed, never followed.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}

} // namespace

bool install(const QString &packagePath, const QString &targetFolder, QString *error)
{
    const QFileInfo target(QDir::cleanPath(targetFolder));
    const QString parent = target.absolutePath();
    const QString finalPath = target.absoluteFilePath();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot create %1").arg(parent);
        return false;
    }
    const QString staging = makeUniqueFolder(parent, target.fileName() + QStringLiteral(".staging-"));
    if (staging.isEmpty()) {
        *error = QStringLiteral("cannot create a staging folder in %1").arg(parent);
        return false;
    }
    if (!ORBPackageFile::extract(packagePath, staging, error)) {
        removeTree(staging);
        return false;
    }

    QString replaced;
    if (target.exists() || target.isSymLink()) {
        replaced = makeUniqueFolder(parent, target.fileName() + QStringLiteral(".old-"));
        // Only the unique name is wanted: a folder renamed over it must not
        // find it there if the old one is a link.
        if (replaced.isEmpty() || !QDir().rmdir(replaced) || !renamePath(finalPath, replaced)) {
            *error = QStringLiteral("cannot move the old %1 aside").arg(finalPath);
            removeTree(staging);
            return false;
        }
    }
    if (!renamePath(staging, finalPath)) {
        *error = QStringLiteral("cannot rename the staging folder to %1").arg(finalPath);
        removeTree(staging);
        if (!replaced.isEmpty())
            renamePath(replaced, finalPath);
        return false;
    }
    if (!replaced.isEmpty())
        removeTree(replaced);
    return true;
}

} // namespace ORBStagedInstall
