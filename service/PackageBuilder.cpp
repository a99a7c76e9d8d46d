/*
 * Writes a folder's files into a zip or 7z archive with libarchive. build() lists every file below
 * the folder, hidden ones included, and sorts the relative names. It writes them through addFile()
 * into PACKAGE.part and replaces the target by renaming only after a clean close. Any failure
 * while writing removes the partial file.
 */
#include "PackageBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>

namespace {

struct ArchiveCloser {
    // archive_write_free also closes an archive that is still open, so resetting the pointer
    // finishes the file before it is removed or renamed.
    void operator()(struct archive *archive) const { archive_write_free(archive); }
};
struct EntryFreer {
    void operator()(struct archive_entry *entry) const { archive_entry_free(entry); }
};

bool addFile(struct archive *archive, const QString &path, const QString &name, QString *error)
{
    QFile file(path);
    struct stat info;
    // QFile and stat both follow links, so a link is packed as the file it names, with that file's
    // mode and size.
    if (!file.open(QIODevice::ReadOnly) || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    std::unique_ptr<struct archive_entry, EntryFreer> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), info.st_mode & 0777);
    archive_entry_set_size(entry.get(), info.st_size);
    // Only seconds are stored; nanoseconds are dropped.
    archive_entry_set_mtime(entry.get(), info.st_mtim.tv_sec, 0);
    if (archive_write_header(archive, entry.get()) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(archive));
        return false;
    }
    char block[64 * 1024];
    qint64 n;
    while ((n = file.read(block, sizeof block)) > 0) {
        if (archive_write_data(archive, block, static_cast<size_t>(n)) != n) {
            *error = QString::fromUtf8(archive_error_string(archive));
            return false;
        }
    }
    // True only when reading reached the end of the file; a read error returns false.
    return n == 0;
}

} // namespace

bool PackageBuilder::formatFromName(const QString &name, Format *format)
{
    if (name == QLatin1String("zip"))
        *format = Zip;
    else if (name == QLatin1String("7z"))
        *format = SevenZip;
    else
        return false;
    return true;
}

bool PackageBuilder::build(const QString &source, const QString &packagePath, Format format, QString *error)
{
    // Entry names are taken relative to it: a relative folder would be
    // joined to the working folder twice.
    const QString sourceFolder = QFileInfo(source).absoluteFilePath();
    if (!QFileInfo(sourceFolder).isDir()) {
        *error = QStringLiteral("no such folder: %1").arg(sourceFolder);
        return false;
    }
    QStringList names;
    QDirIterator it(sourceFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(sourceFolder).relativeFilePath(it.next()));
    // Sorted names give the same entry order on every build of the same folder.
    names.sort();

    // The package's folder may not exist yet, as for the first version of a channel.
    QDir().mkpath(QFileInfo(packagePath).absolutePath());
    const QString partial = packagePath + QStringLiteral(".part");
    std::unique_ptr<struct archive, ArchiveCloser> archive(archive_write_new());
    if (format == Zip)
        archive_write_set_format_zip(archive.get());
    else
        archive_write_set_format_7zip(archive.get());
    if (archive_write_open_filename(archive.get(), QFile::encodeName(partial).constData()) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(archive.get()));
        return false;
    }
    for (const QString &name : names) {
        if (!addFile(archive.get(), QDir(sourceFolder).filePath(name), name, error)) {
            archive.reset();
            QFile::remove(partial);
            return false;
        }
    }
    if (archive_write_close(archive.get()) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(archive.get()));
        archive.reset();
        QFile::remove(partial);
        return false;
    }
    archive.reset();
    // QFile::rename refuses to overwrite, so the old package is removed first.
    QFile::remove(packagePath);
    if (!QFile::rename(partial, packagePath)) {
        *error = QStringLiteral("cannot write %1").arg(packagePath);
        return false;
    }
    return true;
}
