#include "AtomicFileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxNameHint = 64;

mode_t processUmask()
{
    // The kernel reports the umask in /proc; setting it to learn it would,
    // for a moment, change the mode of files other threads create.
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value & 0777);
                }
            }
        }
        return mode_t(022);
    }();
    return mask;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::open(const QString &folder, const QString &fileName, int permissions)
{
    discard();
    // Only the start of a long name, so that the temporary name stays within
    // the 255 bytes a file name may have.
    m_temporaryPath = QFile::encodeName(folder + QLatin1String("/.") + fileName.left(MaxNameHint)
                                        + QLatin1String(".part-XXXXXX"));
    m_fd = ::mkstemp(m_temporaryPath.data());
    if (m_fd < 0) {
        m_temporaryPath.clear();
        return false;
    }
    // Never set-id or sticky, whatever the caller asks.
    const mode_t mode = permissions ? mode_t(permissions) & 0777 : mode_t(0666);
    ::fchmod(m_fd, mode & ~processUmask());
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

bool AtomicFileWriter::close()
{
    if (m_fd < 0)
        return !m_temporaryPath.isEmpty();
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed)
        discard();
    return closed;
}

bool AtomicFileWriter::commit(const QString &targetPath)
{
    if (!close() || ::rename(m_temporaryPath.constData(), QFile::encodeName(targetPath).constData()) != 0) {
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
