#pragma once

#include <QString>

// A 64-bit counter in a small shared file, raised after every committed write
// to a hive. Any process can read it with one memory load, so readers keep an
// in-process cache of the hive and drop it only when the counter moved, and
// watchers learn of other processes' writes without touching the database.
class RegistryChangeCounter
{
public:
    explicit RegistryChangeCounter(const QString &fileName);
    ~RegistryChangeCounter();
    RegistryChangeCounter(const RegistryChangeCounter &) = delete;
    RegistryChangeCounter &operator=(const RegistryChangeCounter &) = delete;

    bool isValid() const { return m_counter != nullptr; }
    quint64 load() const;
    void increment();

private:
    quint64 *m_counter = nullptr;
};
