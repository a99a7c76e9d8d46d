#pragma once

#include <QString>

// A 64-bit counter in a small shared file that every process of the user maps.
// Reading costs one memory load and raising it is one atomic add, so the
// registry hives use one to tell readers and watchers that any process wrote,
// and the window layer draws its session-wide unique window handles from one.
class SharedCounter
{
public:
    explicit SharedCounter(const QString &fileName);
    ~SharedCounter();
    SharedCounter(const SharedCounter &) = delete;
    SharedCounter &operator=(const SharedCounter &) = delete;

    bool isValid() const { return m_counter != nullptr; }
    quint64 load() const;
    // Gives the raised value; 0 when the file could not be mapped.
    quint64 increment();

private:
    quint64 *m_counter = nullptr;
};
