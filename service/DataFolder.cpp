/*
 * Opens files strictly inside one folder. open() canonicalizes the root and keeps an O_PATH
 * descriptor to it. openForReading() checks the name's segments, then has the kernel resolve it
 * beneath that descriptor through openat2; where openat2 is missing, it falls back to realpath and
 * a prefix check. readFile() uses openForReading() to read a whole regular file of bounded size,
 * while filePath() only joins names for the service's own use. Until open() succeeds, every open
 * returns an invalid descriptor.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

// O_NONBLOCK keeps the open from hanging on a FIFO placed in the folder, and O_NOCTTY keeps a
// terminal device from becoming the controlling terminal.
constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The kernel keeps the whole resolution below the folder, symbolic links
// included, so a link planted in the folder cannot lead out of it and no
// check-then-open race exists.
int openBeneath(int rootFd, const char *relativePath)
{
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = ReadFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, rootFd, relativePath, &how, sizeof how));
}

// Kernels before 5.6 lack openat2: resolve the name and open the result
// only when it lies inside the folder.
int openByResolvedPath(const QByteArray &root, const QByteArray &relativePath)
{
    char resolved[PATH_MAX];
    const QByteArray candidate = root + '/' + relativePath;
    if (!::realpath(candidate.constData(), resolved))
        return -1;
    const QByteArray target(resolved);
    // The '/' added to the prefix keeps a sibling such as /srv/database from passing for
    // /srv/data. root must be canonical, as open() leaves it, to match realpath's output.
    if (target != root && !target.startsWith(root + '/'))
        return -1;
    // realpath has already resolved every link, so O_NOFOLLOW makes the open fail if the last
    // component was swapped for a link in the meantime.
    return ::open(resolved, ReadFlags | O_NOFOLLOW);
}

} // namespace

DataFolder::DataFolder(const QString &root)
    : m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath()))
{
}

bool DataFolder::open(QString *error)
{
    const QString canonical = QFileInfo(m_root).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir()) {
        *error = QStringLiteral("no such folder: %1").arg(m_root);
        return false;
    }
    m_root = canonical;
    m_rootFd.reset(::open(QFile::encodeName(m_root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_rootFd.isValid()) {
        *error = QStringLiteral("cannot open %1: %2").arg(m_root, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool DataFolder::isSafeRelativePath(const QByteArray &path, bool allowHidden)
{
    if (path.isEmpty() || path.contains('\0') || path.contains('\\'))
        return false;
    // A leading '/', a doubled '/' or a trailing '/' yields an empty segment, so absolute names
    // fail here.
    for (const QByteArray &segment : path.split('/')) {
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;
        if (!allowHidden && segment.startsWith('.'))
            return false;
    }
    return true;
}

UniqueFd DataFolder::openForReading(const QByteArray &relativePath, bool allowHidden) const
{
    if (!m_rootFd.isValid() || !isSafeRelativePath(relativePath, allowHidden))
        return UniqueFd();
    int fd = openBeneath(m_rootFd.get(), relativePath.constData());
    if (fd < 0 && errno == ENOSYS)
        fd = openByResolvedPath(QFile::encodeName(m_root), relativePath);
    return UniqueFd(fd);
}

bool DataFolder::readFile(const QString &relativePath, QByteArray *content, qint64 maxBytes) const
{
    const UniqueFd fd = openForReading(relativePath.toUtf8());
    struct stat info;
    // fstat on the open descriptor checks the very file that was opened; folders, devices and
    // files over maxBytes are refused.
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return false;
    content->resize(static_cast<int>(info.st_size));
    qint64 done = 0;
    while (done < info.st_size) {
        const ssize_t n = ::pread(fd.get(), content->data() + done, static_cast<size_t>(info.st_size - done), done);
        // 0 means the file shrank while being read, which fails the read like an error.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString DataFolder::filePath(const QString &relativePath) const
{
    return m_root + QLatin1Char('/') + relativePath;
}
