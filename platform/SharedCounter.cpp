/*
 * Maps an eight-byte file shared by the user's processes and reads or raises the number in it
 * atomically. A failed open or map leaves m_counter null, and then load and increment both give 0.
 */
#include "SharedCounter.h"

#include "PlatformLog.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SharedCounter::SharedCounter(const QString &fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform) << "cannot open shared counter" << fileName;
        return;
    }
    struct stat st {};
    // Growing to the counter's size is idempotent, so two processes racing
    // here both end with the same zero-filled file.
    const bool sized = ::fstat(fd, &st) == 0
                       && (st.st_size >= off_t(sizeof(quint64)) || ::ftruncate(fd, sizeof(quint64)) == 0);
    if (sized) {
        // MAP_SHARED makes every process that maps the file see the same eight bytes; the mapping
        // stays valid after the descriptor is closed below.
        void *mapped = ::mmap(nullptr, sizeof(quint64), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED)
            m_counter = static_cast<quint64 *>(mapped);
    }
    ::close(fd);
    if (!m_counter)
        qCWarning(lcPlatform) << "cannot map shared counter" << fileName;
}

SharedCounter::~SharedCounter()
{
    if (m_counter)
        ::munmap(m_counter, sizeof(quint64));
}

quint64 SharedCounter::load() const
{
    // The acquire load pairs with increment's ordering, so writes made before a raise are visible
    // to a reader that sees the new value.
    return m_counter ? __atomic_load_n(m_counter, __ATOMIC_ACQUIRE) : 0;
}

quint64 SharedCounter::increment()
{
    // add_fetch gives the value after the add: a counter at 4 returns 5.
    return m_counter ? __atomic_add_fetch(m_counter, 1, __ATOMIC_ACQ_REL) : 0;
}
