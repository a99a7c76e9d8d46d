#pragma once

#include <QString>

// A short exclusive section shared by the user's processes: a lock on a file
// (created when missing), taken for the life of the object. The wait for a
// holder is bounded: after timeoutMs the object stands unlocked, and the
// caller goes on without the section rather than hang.
class ExclusiveFileLock
{
public:
    ExclusiveFileLock(const QString &fileName, int timeoutMs);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

    bool isLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
