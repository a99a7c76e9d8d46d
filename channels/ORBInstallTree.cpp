/*
 * Checks names and paths that come from outside against the install tree layout before they are
 * used on disk. isInside and isInstalledApplicationFolder also consult the file system; the other
 * checks work on strings only.
 */
#include "ORBInstallTree.h"

#include "ORBChannelNames.h"
#include "core/ORBInstallPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ORBInstallTree {

bool isVersionFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+.\\d+.\\d+.\\d+$"));
    return pattern.match(name).hasMatch();
}

bool isDottedVersion(const QString &version)
{
    // At most nine digits per number keeps each number below 2^31.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}\\.\\d{1,9}\\.\\d{1,9}\\.\\d{1,9}$"));
    return pattern.match(version).hasMatch();
}

bool isContainedRelativePath(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A colon rules out drive-letter forms such as "C:x".
    if (normal.isEmpty() || normal.startsWith(QLatin1Char('/')) || normal.contains(QLatin1Char(':'))
        || normal.contains(QChar(0)))
        return false;
    // Empty parts are skipped, so "a//b" passes, while "a/../b" and "./a" fail below.
    const QStringList parts = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isInside(const QString &root, const QString &path)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // A root that does not exist has no canonical path, so nothing counts as inside it.
    if (canonicalRoot.isEmpty())
        return false;
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Walks up to the nearest existing ancestor. For "/r/Channels/X/new/sub" with only
    // "/r/Channels/X" present, rest becomes "/new/sub", and only the existing part has its links
    // resolved.
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath() + rest;
    // The added slash makes the root itself, and a sibling such as "/r2" for root "/r", count as
    // outside.
    return resolved.startsWith(canonicalRoot + QLatin1Char('/')) && !rest.contains(QLatin1String("/.."));
}

QString installRoot(const QString &applicationFolder)
{
    return ORBInstallPaths::installRoot(applicationFolder);
}

bool isInstalledApplicationFolder(const QString &applicationFolder)
{
    const QDir folder(QDir::cleanPath(QFileInfo(applicationFolder).absoluteFilePath()));
    QDir channel = folder;
    // cdUp fails at the top of the file system or when the parent is missing, which also rejects
    // the folder.
    if (!isVersionFolderName(folder.dirName()) || !channel.cdUp() || channel.dirName() != ORBChannelNames::WorkbenchChannel)
        return false;
    QDir channels = channel;
    return channels.cdUp() && channels.dirName() == ORBChannelNames::ChannelsFolder;
}

} // namespace ORBInstallTree
