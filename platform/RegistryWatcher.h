#pragma once

#include "RegistryPath.h"

#include <QObject>
#include <QTimer>

class RegistryStore;

// Tells when a key (or, with watchSubtree, anything below it) changes, by
// this process or any other. Polls the hive's shared change counter, which
// costs one memory load, and reads the change log only when it moved.
class RegistryWatcher : public QObject
{
    Q_OBJECT
public:
    RegistryWatcher(const RegistryPath &path, bool watchSubtree, QObject *parent = nullptr);
    RegistryWatcher(RegistryStore &store, const QString &key, bool watchSubtree, QObject *parent = nullptr);

    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }

signals:
    void changed();

private:
    void poll();

    RegistryStore &m_store;
    const QString m_keyFold;
    const bool m_watchSubtree;
    QTimer m_timer;
    quint64 m_counter = 0;
    quint64 m_sequence = 0;
};
