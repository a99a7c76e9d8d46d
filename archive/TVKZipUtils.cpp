/*
 * Each helper loads the archive into a fresh CTVKZipFile and runs one task on it. A TVKException
 * from either the load or the task is logged with the path and turned into false. The file's
 * reference is given back when the helper returns, whether or not it threw.
 */
#include "TVKZipUtils.h"

#include "ArchiveLog.h"
#include "CTVKZipFile.h"
#include "CTVKZipFileEntry.h"
#include "TVKException.h"

namespace TVKZipUtils {

namespace {

template <typename Work>
bool guarded(const QString &archivePath, Work work)
{
    try {
        VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
        zip->loadFromFile(archivePath);
        // Only TVKException is caught; any other exception passes on to the caller.
        return work(*zip);
    } catch (const TVKException &e) {
        qCWarning(lcArchive) << archivePath << e.message();
        return false;
    }
}

} // namespace

bool isZipFile(const QString &archivePath)
{
    return guarded(archivePath, [](CTVKZipFile &) { return true; });
}

bool extractAll(const QString &archivePath, const QString &folder, const QByteArray &password)
{
    return guarded(archivePath, [&](CTVKZipFile &zip) {
        zip.setPassword(password);
        zip.extractAll(folder);
        return true;
    });
}

bool readEntry(const QString &archivePath, const QString &entryName, QByteArray *data, const QByteArray &password)
{
    return guarded(archivePath, [&](CTVKZipFile &zip) {
        CTVKZipFileEntry *entry = zip.findEntry(entryName);
        // A missing entry gives false without a log line and leaves *data untouched.
        if (!entry)
            return false;
        entry->setPassword(password);
        *data = entry->data();
        return true;
    });
}

} // namespace TVKZipUtils
