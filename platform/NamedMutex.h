#pragma once

#include <QString>

// A named "is it running" marker shared by the user's processes: a lock file
// mutex/<name>.lock in the runtime folder, read-locked by every process that
// holds the name. The kernel drops a holder's lock when the process ends, so
// a crashed holder never keeps the name taken.
class NamedMutex
{
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Holds the name until release() or destruction. Several processes may
    // hold one name at once; the name exists while any of them holds it.
    // On failure gives false with the system error number in *error.
    bool create(const QString &name, int *error = nullptr);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    static bool exists(const QString &name);
    // The lock file of a name; characters a file name cannot hold are
    // percent-encoded.
    static QString lockFileName(const QString &name);

private:
    int m_fd = -1;
};
