#include "AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t regularFileMode()
{
    // umask can only be read by setting it; done once, before any thread
    // of ours writes files.
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString &targetPath)
    : m_targetPath(targetPath)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::open()
{
    const QFileInfo target(m_targetPath);
    m_temporaryPath = QFile::encodeName(target.path() + QLatin1String("/.") + target.fileName()
                                        + QLatin1String(".part-XXXXXX"));
    m_fd = ::mkstemp(m_temporaryPath.data());
    if (m_fd < 0)
        return false;
    ::fchmod(m_fd, regularFileMode());
    return true;
}

bool AtomicFileWriter::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed || ::rename(m_temporaryPath.constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
        discard();
        return false;
    }
    m_temporaryPath.clear();
    return true;
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporaryPath.isEmpty())
        ::unlink(m_temporaryPath.constData());
    m_temporaryPath.clear();
}
