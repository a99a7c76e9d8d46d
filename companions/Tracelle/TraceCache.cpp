/*
 * Stores pending records in a SQLite file through SqliteConnection. open prepares the file and the
 * tables. append adds a batch and trims the oldest records beyond a limit in one transaction.
 * oldest, removeUpTo, count and dropped read or shrink the queue in ascending id order.
 */
#include "TraceCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int BusyTimeoutMs = 5000;

} // namespace

bool TraceCache::open(const QString &fileName)
{
    // The records name the user: the file is the user's alone.
    if (!QDir().mkpath(QFileInfo(fileName).path()))
        return false;
    // A new file is created with owner-only permissions before SQLite opens it; a file that
    // already exists is left as it is.
    if (!QFile::exists(fileName)) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return m_db.open(fileName, BusyTimeoutMs)
           && m_db.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                           "CREATE TABLE IF NOT EXISTS records(id INTEGER PRIMARY KEY AUTOINCREMENT, body BLOB NOT NULL);"
                           "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);");
}

bool TraceCache::append(const QVector<QByteArray> &bodies, int maxCount)
{
    // IMMEDIATE takes the write lock at once, so the count and the trim below see no other
    // writer's rows in between.
    if (!m_db.execute("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    // After the first failed insert, the remaining ones are skipped.
    for (const QByteArray &body : bodies)
        ok = ok && SqliteConnection::Query(m_db, "INSERT INTO records(body) VALUES(?)").bind(1, body).exec();
    qint64 excess = 0;
    if (ok) {
        SqliteConnection::Query total(m_db, "SELECT COUNT(*) FROM records");
        // With 995 records stored, 10 appended and a limit of 1000, the excess is 5: the five
        // lowest ids are deleted and dropped grows by 5, all in one commit.
        excess = total.next() ? total.number(0) - maxCount : 0;
    }
    if (ok && excess > 0) {
        ok = SqliteConnection::Query(m_db, "DELETE FROM records WHERE id IN (SELECT id FROM records ORDER BY id LIMIT ?)")
                 .bind(1, excess)
                 .exec()
             && addDropped(excess);
    }
    if (!ok) {
        // The rollback also undoes the inserts of this batch.
        m_db.execute("ROLLBACK");
        return false;
    }
    return m_db.execute("COMMIT");
}

bool TraceCache::addDropped(qint64 count)
{
    // The first call creates the counter row; later calls add to its value.
    return SqliteConnection::Query(m_db, "INSERT INTO counters(name, value) VALUES('dropped', ?) "
                                         "ON CONFLICT(name) DO UPDATE SET value = value + excluded.value")
        .bind(1, count)
        .exec();
}

QVector<TraceCache::Item> TraceCache::oldest(int limit)
{
    QVector<Item> items;
    SqliteConnection::Query query(m_db, "SELECT id, body FROM records ORDER BY id LIMIT ?");
    query.bind(1, qint64(limit));
    while (query.next())
        items.append({query.number(0), query.blob(1)});
    return items;
}

bool TraceCache::removeUpTo(qint64 id)
{
    // Given the last id returned by oldest, this removes that batch and any older record.
    return SqliteConnection::Query(m_db, "DELETE FROM records WHERE id <= ?").bind(1, id).exec();
}

qint64 TraceCache::count()
{
    SqliteConnection::Query query(m_db, "SELECT COUNT(*) FROM records");
    return query.next() ? query.number(0) : 0;
}

qint64 TraceCache::dropped()
{
    SqliteConnection::Query query(m_db, "SELECT value FROM counters WHERE name = 'dropped'");
    return query.next() ? query.number(0) : 0;
}
