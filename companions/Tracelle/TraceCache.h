#pragma once

#include "platform/SqliteConnection.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The records waiting for upload, oldest first, in a SQLite file (WAL,
// every append one transaction), so a record once appended outlives the
// process. The cache keeps at most a given number; appending beyond it drops
// the oldest and adds them to a lasting count.
class TraceCache
{
public:
    struct Item
    {
        qint64 id = 0;
        QByteArray body;
    };

    bool open(const QString &fileName);
    bool isOpen() const { return m_db.isOpen(); }
    bool append(const QVector<QByteArray> &bodies, int maxCount);
    // Adds records that were lost before they reached the cache.
    bool addDropped(qint64 count);
    QVector<Item> oldest(int limit);
    // Removes every record up to and including id.
    bool removeUpTo(qint64 id);
    qint64 count();
    qint64 dropped();
    QString errorString() const { return m_db.errorString(); }

private:
    SqliteConnection m_db;
};
