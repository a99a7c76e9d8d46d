/*
 * Maps zip entry names onto paths under an extraction folder. relativePath() first normalises the
 * name: backslashes become slashes, empty and "." segments are dropped, and any name that could
 * escape the folder is refused. prepare() then walks that path under the root one segment at a
 * time, checking whatever already exists there with lstat and creating missing folders. Any
 * refusal throws a TVKException that names the entry.
 */
#include "ZipEntryPath.h"

#include "TVKException.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Every refusal ends here, so callers see one exception type whose message names the entry and the
// reason.
[[noreturn]] void refuse(const QString &entryName, const char *reason)
{
    throw TVKException(QStringLiteral("Entry %1 is not extracted: %2").arg(entryName, QLatin1String(reason)));
}

bool isDriveLetter(const QString &segment)
{
    return segment.size() >= 2 && segment.at(1) == QLatin1Char(':') && segment.at(0).isLetter();
}

} // namespace

QString ZipEntryPath::relativePath(const QString &entryName)
{
    QString name = entryName;
    // The replacement comes before every check, so "\a" counts as absolute and "a\..\b" holds a
    // ".." segment.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        refuse(entryName, "its path is absolute");
    if (name.contains(QChar(0)))
        refuse(entryName, "its name holds a zero character");

    const bool isFolder = name.endsWith(QLatin1Char('/'));
    QStringList kept;
    // Empty segments are skipped, so "a//b" becomes "a/b". A trailing slash survives only through
    // isFolder.
    const QStringList segments = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        // ".." is refused wherever it stands, even when it would stay inside the folder, as in
        // "a/../b".
        if (segment == QLatin1String(".."))
            refuse(entryName, "its path leaves the target folder");
        // Any segment whose second character is a colon after a letter is refused, so "c:" and
        // "c:x.txt" both are.
        if (isDriveLetter(segment))
            refuse(entryName, "its path names a drive");
        if (segment != QLatin1String("."))
            kept.append(segment);
    }
    // Names such as "./" or "//" clean down to nothing.
    if (kept.isEmpty())
        refuse(entryName, "its name is empty");
    return kept.join(QLatin1Char('/')) + (isFolder ? QStringLiteral("/") : QString());
}

QString ZipEntryPath::prepare(const QString &root, const QString &entryName)
{
    const QString relative = relativePath(entryName);
    const QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool isFolder = relative.endsWith(QLatin1Char('/'));
    // For "a/b.txt" this gives 1, so only "a" must be a folder. For "a/b/" it gives 2.
    const int folderCount = isFolder ? segments.size() : segments.size() - 1;

    QString path = root;
    for (int i = 0; i < segments.size(); ++i) {
        path += QLatin1Char('/') + segments.at(i);
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        // lstat does not follow links, so a link is seen as a link even when it points to a
        // folder.
        if (::lstat(native.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                refuse(entryName, "its path passes through a symbolic link");
            if (i < folderCount && !S_ISDIR(st.st_mode))
                refuse(entryName, "a file stands where its folder belongs");
            // The final segment of a file entry may already exist as a file, but not as a folder.
            if (i == folderCount && S_ISDIR(st.st_mode))
                refuse(entryName, "a folder stands where the file belongs");
        } else if (i < folderCount && ::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) {
            // EEXIST is let through so that a folder created by someone else between the lstat and
            // the mkdir is not an error. The file itself is never created here.
            throw TVKException(QStringLiteral("Extracting data to a file error"));
        }
    }
    return path;
}
