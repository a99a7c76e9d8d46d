#include "SevenZipExtractor.h"

#include "ORBInstallTree.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>

#include <memory>

namespace SevenZipExtractor {

namespace {

constexpr size_t kReadBlockSize = 256 * 1024;

struct ReaderDeleter
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};
struct WriterDeleter
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};

QString archiveError(archive *handle)
{
    const char *text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

QString entryName(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool copyData(archive *reader, archive *writer, QString *error)
{
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status != ARCHIVE_OK) {
            *error = archiveError(reader);
            return false;
        }
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            *error = archiveError(writer);
            return false;
        }
    }
}

} // namespace

bool extractAll(const QString &archivePath, const QString &folder, QString *error)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), kReadBlockSize)
        != ARCHIVE_OK) {
        *error = archiveError(reader.get());
        return false;
    }
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    // Without ARCHIVE_EXTRACT_PERM the umask applies and set-id bits are
    // dropped, as for any new file.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    const QString base = QDir(folder).absolutePath() + QLatin1Char('/');

    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            *error = archiveError(reader.get());
            return false;
        }
        const QString name = entryName(entry);
        if (!ORBInstallTree::isContainedRelativePath(name)) {
            *error = QStringLiteral("entry name leaves the folder: %1").arg(name);
            return false;
        }
        if (archive_entry_hardlink(entry)) {
            *error = QStringLiteral("hard link entries are not installed: %1").arg(name);
            return false;
        }
        QByteArray linkText;
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            linkText = QByteArray(archive_entry_symlink(entry));
            archive_entry_set_symlink(entry, nullptr);
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, linkText.size());
            archive_entry_set_perm(entry, 0644);
        } else if (type == AE_IFDIR) {
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | 0700);
        } else if (type == AE_IFREG) {
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0777) | 0600);
        } else {
            *error = QStringLiteral("special file entries are not installed: %1").arg(name);
            return false;
        }
        archive_entry_set_pathname_utf8(entry, (base + name).toUtf8().constData());
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            *error = archiveError(writer.get());
            return false;
        }
        const bool written = linkText.isNull()
                                 ? copyData(reader.get(), writer.get(), error)
                                 : archive_write_data(writer.get(), linkText.constData(), size_t(linkText.size()))
                                       == static_cast<la_ssize_t>(linkText.size());
        if (!written) {
            if (error->isEmpty())
                *error = archiveError(writer.get());
            return false;
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            *error = archiveError(writer.get());
            return false;
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        *error = archiveError(writer.get());
        return false;
    }
    return true;
}

} // namespace SevenZipExtractor
