/*
 * Unpacks a 7z archive through libarchive functions loaded at run time, writing each entry below
 * the target folder. Every entry is vetted first. Names must be relative and stay inside, and hard
 * links and special files abort the run. Symbolic links are written as plain files holding their
 * link text, and permissions are forced to give the owner access. Any failure returns at once with
 * a message in error, and entries already written stay in the folder.
 */
#include "SevenZipExtractor.h"

#include "LibArchive.h"
#include "ORBInstallTree.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace SevenZipExtractor {

namespace {

constexpr size_t kReadBlockSize = 256 * 1024;

// Frees a handle with a function taken from the loaded table, since the reader and the writer need
// different free calls.
struct Deleter
{
    decltype(&::archive_read_free) release;
    void operator()(archive *handle) const { release(handle); }
};
using Handle = std::unique_ptr<archive, Deleter>;

QString archiveError(const LibArchive &la, archive *handle)
{
    const char *text = la.archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

QString entryName(const LibArchive &la, archive_entry *entry)
{
    const char *utf8 = la.archive_entry_pathname_utf8(entry);
    // Prefers the UTF-8 name and falls back to the locale encoding. Backslashes become slashes so
    // the containment check treats them as separators.
    const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(la.archive_entry_pathname(entry));
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool copyData(const LibArchive &la, archive *reader, archive *writer, QString *error)
{
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // Each block carries its offset, so the writer places it at that position in the file.
        const int status = la.archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK) {
            *error = archiveError(la, reader);
            return false;
        }
        if (la.archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            *error = archiveError(la, writer);
            return false;
        }
    }
}

} // namespace

bool extractAll(const QString &archivePath, const QString &folder, QString *error)
{
    const LibArchive *functions = LibArchive::instance();
    if (!functions) {
        *error = QStringLiteral("7z packages cannot be unpacked: libarchive is not available");
        return false;
    }
    const LibArchive &la = *functions;
    const Handle reader(la.archive_read_new(), {la.archive_read_free});
    // Only the 7z format is enabled, so any other archive fails with libarchive's message before
    // an entry is written.
    la.archive_read_support_format_7zip(reader.get());
    if (la.archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockSize)
        != ARCHIVE_OK) {
        *error = archiveError(la, reader.get());
        return false;
    }
    // The secure options set below make the writer also refuse paths that pass through an existing
    // link or contain "..".
    const Handle writer(la.archive_write_disk_new(), {la.archive_write_free});
    // Without ARCHIVE_EXTRACT_PERM the umask applies and set-id bits are
    // dropped, as for any new file.
    la.archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Entry names are rewritten as absolute paths under this base, so the process's current folder
    // plays no part.
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');

    archive_entry *entry = nullptr;
    for (;;) {
        const int status = la.archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            *error = archiveError(la, reader.get());
            return false;
        }
        const QString name = entryName(la, entry);
        if (!ORBInstallTree::isContainedRelativePath(name)) {
            *error = QStringLiteral("entry name leaves the folder: %1").arg(name);
            return false;
        }
        if (la.archive_entry_hardlink(entry)) {
            *error = QStringLiteral("hard link entries are not installed: %1").arg(name);
            return false;
        }
        QByteArray linkText;
        const auto type = la.archive_entry_filetype(entry);
        // A link becomes a regular 0644 file whose content is the link text: an entry "lib"
        // pointing to "x.so" is written as a 4-byte file.
        if (type == AE_IFLNK) {
            linkText = QByteArray(la.archive_entry_symlink(entry));
            la.archive_entry_set_symlink(entry, nullptr);
            la.archive_entry_set_filetype(entry, AE_IFREG);
            la.archive_entry_set_size(entry, linkText.size());
            la.archive_entry_set_perm(entry, 0644);
        } else if (type == AE_IFDIR) {
            // Owner bits are forced on so that later entries can be written inside: a 0555 folder
            // becomes 0755, and a 0444 file becomes 0644.
            la.archive_entry_set_perm(entry, (la.archive_entry_perm(entry) & 0777) | 0700);
        } else if (type == AE_IFREG) {
            la.archive_entry_set_perm(entry, (la.archive_entry_perm(entry) & 0777) | 0600);
        } else {
            *error = QStringLiteral("special file entries are not installed: %1").arg(name);
            return false;
        }
        la.archive_entry_set_pathname_utf8(entry, (base + name).toUtf8().constData());
        if (la.archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            *error = archiveError(la, writer.get());
            return false;
        }
        // Entries that were not links have a null linkText, and their data is copied block by
        // block. A link's text is written in one call, which must take every byte.
        const bool written = linkText.isNull()
                                 ? copyData(la, reader.get(), writer.get(), error)
                                 : la.archive_write_data(writer.get(), linkText.constData(), size_t(linkText.size()))
                                       == static_cast<la_ssize_t>(linkText.size());
        if (!written) {
            // The link branch leaves error empty on failure, so the writer's message fills it.
            if (error->isEmpty())
                *error = archiveError(la, writer.get());
            return false;
        }
        if (la.archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            *error = archiveError(la, writer.get());
            return false;
        }
    }
    // Closing the writer finishes work libarchive defers until the end, such as setting folder
    // times, so a failure here fails the extraction.
    if (la.archive_write_close(writer.get()) != ARCHIVE_OK) {
        *error = archiveError(la, writer.get());
        return false;
    }
    return true;
}

} // namespace SevenZipExtractor
