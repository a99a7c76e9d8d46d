#include "NamedMutex.h"

#include "RuntimeDirectory.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kFolder = QStringLiteral("mutex");

struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

NamedMutex::~NamedMutex()
{
    release();
}

QString NamedMutex::lockFileName(const QString &name)
{
    return RuntimeDirectory::path() + QLatin1Char('/') + kFolder + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArrayLiteral("{}()[]+,=@ ")))
           + QStringLiteral(".lock");
}

bool NamedMutex::create(const QString &name, int *error)
{
    release();
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (RuntimeDirectory::ensure(kFolder).isEmpty())
        return fail(EACCES);
    const int fd = ::open(QFile::encodeName(lockFileName(name)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(errno);
    // Open-file-description locks: tied to this descriptor alone (closing
    // another descriptor of the file in this process keeps it) and dropped
    // by the kernel with the process.
    struct flock lock = wholeFile(F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    m_fd = fd;
    return true;
}

void NamedMutex::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool NamedMutex::exists(const QString &name)
{
    if (RuntimeDirectory::ensure(kFolder).isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(lockFileName(name)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Asking whether a write lock could be placed takes no lock itself, so
    // any number of processes may ask at once without seeing each other.
    struct flock probe = wholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
