/*
 * Polls a store's shared change counter on a timer and emits changed() when a committed write
 * touched the watched key. The constructor records the current counter and log sequence, so writes
 * made before the watcher existed never fire it.
 */
#include "RegistryWatcher.h"

#include "RegistryStore.h"

namespace {
constexpr int kDefaultIntervalMs = 100;
}

RegistryWatcher::RegistryWatcher(const RegistryPath &path, bool watchSubtree, QObject *parent)
    : RegistryWatcher(RegistryStore::forHive(path.hive), path.key, watchSubtree, parent)
{
}

RegistryWatcher::RegistryWatcher(RegistryStore &store, const QString &key, bool watchSubtree, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_keyFold(RegistryKeyName::fold(RegistryKeyName::normalize(key)))
    , m_watchSubtree(watchSubtree)
    , m_counter(store.changeCounter())
    , m_sequence(store.lastChangeSequence())
{
    m_timer.setInterval(kDefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RegistryWatcher::poll);
    m_timer.start();
}

void RegistryWatcher::poll()
{
    const quint64 counter = m_store.changeCounter();
    // An unchanged counter means no process wrote, so the log is not read.
    if (counter == m_counter)
        return;
    m_counter = counter;

    QVector<RegistryChange> changes;
    const bool complete = m_store.changesSince(m_sequence, &changes, &m_sequence);
    // When the log no longer reaches back to m_sequence, what changed is unknown, so the watcher
    // fires anyway.
    bool hit = !complete;
    for (const RegistryChange &change : std::as_const(changes))
        hit = hit || change.affects(m_keyFold, m_watchSubtree);
    // One signal per poll, however many changes matched.
    if (hit)
        emit changed();
}
