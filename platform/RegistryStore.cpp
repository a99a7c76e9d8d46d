/*
 * Keeps each hive as a SQLite database of keys and values looked up by case-folded names, plus a
 * table logging which keys changed. Most public methods take the hive's mutex. Reads go straight
 * to SQL, except value, which serves from a cache dropped whenever the shared counter has moved.
 * Writes, including the single-operation helpers, run as a RegistryBatch inside one transaction in
 * apply, which logs the changed keys and raises the counter after committing; watchers read that
 * log through lastChangeSequence and changesSince and test each entry with
 * RegistryChange::affects.
 */
#include "RegistryStore.h"

#include "PlatformLog.h"
#include "PrivateDirectory.h"
#include "SharedCounter.h"
#include "SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Watchers that fall further behind than this many changes simply report a
// change; the log only has to outlive one polling interval.
constexpr qint64 kChangeLogLength = 2048;
// A start-up reads a few hundred values; more than this is not worth keeping.
constexpr int kCacheLimit = 8192;

// Keys are stored by folded full path, with the folded parent path and the spelling of the last
// segment; values are keyed by folded key path and folded name, keeping their spelling and
// insertion id. The root key has no row of its own, and AUTOINCREMENT never reuses a change
// sequence, even after trimming.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys(fold TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key TEXT NOT NULL, fold TEXT NOT NULL,"
    " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, tree INTEGER NOT NULL);";

// Example: "a\b\c" gives "a\b"; a one-segment key gives the root "".
QString parentOf(const QString &key)
{
    const int separator = key.lastIndexOf(QLatin1Char('\\'));
    return separator < 0 ? QString() : key.left(separator);
}

// Everything strictly below a key, as a range of its folded names: "\" is
// U+005C and "]" U+005D, so "a\..." sorts inside ["a\", "a]").
QString subtreeBegin(const QString &fold)
{
    return fold + QLatin1Char('\\');
}

QString subtreeEnd(const QString &fold)
{
    return fold + QLatin1Char(']');
}

bool createEmptyPrivateFile(const QString &fileName)
{
    // O_EXCL creates the file with owner-only permissions only when it is new; an existing file
    // counts as success and keeps its permissions.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

} // namespace

// Example: a change to "a\b" affects a subtree watch on "a" because it starts with "a\"; a tree
// removal of "a" affects a plain watch on "a\b" for the same reason; an empty watched fold, the
// root, with watchSubtree matches every change.
bool RegistryChange::affects(const QString &watchedFold, bool watchSubtree) const
{
    if (keyFold == watchedFold)
        return true;
    if (watchSubtree && (watchedFold.isEmpty() || keyFold.startsWith(subtreeBegin(watchedFold))))
        return true;
    // A removed tree takes every watched key inside it along.
    return tree && (keyFold.isEmpty() || watchedFold.startsWith(subtreeBegin(keyFold)));
}

class RegistryStore::Private
{
public:
    explicit Private(const QString &databaseFile);

    bool open();
    std::optional<RegistryValue> readValue(const QString &keyFold, const QString &name);
    bool keyFoldExists(const QString &keyFold);
    bool applyOperation(const RegistryBatch::Operation &operation, QSet<QPair<QString, bool>> &changes);
    bool ensureKey(const QString &key, QSet<QPair<QString, bool>> &changes);
    void dropCacheIfStale();

    const QString fileName;
    QMutex mutex;
    SqliteConnection db;
    std::unique_ptr<SharedCounter> counter;
    bool valid = false;
    QString error;

    // Keyed by the caller's own spelling of key and name, misses included, and valid only while
    // cacheCounter equals the shared counter.
    QHash<QString, std::optional<RegistryValue>> cache;
    quint64 cacheCounter = 0;
};

RegistryStore::Private::Private(const QString &databaseFile) : fileName(databaseFile)
{
    valid = open();
    if (!valid)
        qCWarning(lcPlatform).noquote() << "registry" << fileName << "is not usable:" << error;
}

bool RegistryStore::Private::open()
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!PrivateDirectory::ensure(folder, &error))
        return false;
    // The file is created first so that it already exists with owner-only permissions when SQLite
    // opens it.
    if (!createEmptyPrivateFile(fileName)) {
        error = QStringLiteral("cannot create %1").arg(fileName);
        return false;
    }
    // Each step below fails on a damaged file (SQLite says "file is not a
    // database"); the file is then left exactly as it is.
    if (!db.open(fileName, kBusyTimeoutMs) || !db.execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")
        || !db.execute("BEGIN IMMEDIATE") || !db.execute(kSchema) || !db.execute("COMMIT")) {
        error = db.errorString();
        db.close();
        return false;
    }
    counter = std::make_unique<SharedCounter>(fileName + QStringLiteral(".counter"));
    cacheCounter = counter->load();
    return true;
}

void RegistryStore::Private::dropCacheIfStale()
{
    const quint64 now = counter->load();
    // Without a shared counter another process's write could never be seen,
    // so nothing is cached at all.
    if (now != cacheCounter || !counter->isValid()) {
        cache.clear();
        cacheCounter = now;
    }
}

// Expects the key already folded; only the value name is folded here.
std::optional<RegistryValue> RegistryStore::Private::readValue(const QString &keyFold, const QString &name)
{
    SqliteConnection::Query query(db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    query.bind(1, keyFold).bind(2, RegistryKeyName::fold(name));
    if (!query.next())
        return std::nullopt;
    return RegistryValue(quint32(query.number(0)), query.blob(1));
}

bool RegistryStore::Private::keyFoldExists(const QString &keyFold)
{
    if (keyFold.isEmpty())
        return true;
    SqliteConnection::Query query(db, "SELECT 1 FROM keys WHERE fold = ?1");
    query.bind(1, keyFold);
    return query.next();
}

// Inserts every missing ancestor as well, logging each parent that gained a sub-key. Example:
// creating "A\B" in an empty hive inserts "a" under "" and "a\b" under "a", logging changes for ""
// and "a"; INSERT OR IGNORE skips segments that already exist.
bool RegistryStore::Private::ensureKey(const QString &key, QSet<QPair<QString, bool>> &changes)
{
    const QString fold = RegistryKeyName::fold(key);
    if (keyFoldExists(fold))
        return true;
    const QStringList names = key.split(QLatin1Char('\\'));
    QString path;
    for (const QString &name : names) {
        const QString parent = path;
        path = path.isEmpty() ? name : path + QLatin1Char('\\') + name;
        const QString pathFold = RegistryKeyName::fold(path);
        SqliteConnection::Query insert(db, "INSERT OR IGNORE INTO keys(fold, parent, name) VALUES(?1, ?2, ?3)");
        if (!insert.bind(1, pathFold).bind(2, RegistryKeyName::fold(parent)).bind(3, name).exec())
            return false;
        if (db.changes() > 0)
            changes.insert({RegistryKeyName::fold(parent), false});
    }
    return true;
}

bool RegistryStore::Private::applyOperation(const RegistryBatch::Operation &operation,
                                            QSet<QPair<QString, bool>> &changes)
{
    const QString key = RegistryKeyName::normalize(operation.key);
    const QString fold = RegistryKeyName::fold(key);
    switch (operation.kind) {
    case RegistryBatch::Kind::CreateKey:
        return ensureKey(key, changes);
    case RegistryBatch::Kind::SetValue: {
        if (!ensureKey(key, changes))
            return false;
        // An existing value keeps the spelling of its name, as names are
        // case-preserving.
        SqliteConnection::Query upsert(db,
                                       "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                                       " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.bind(1, fold)
            .bind(2, RegistryKeyName::fold(operation.name))
            .bind(3, operation.name)
            .bind(4, qint64(operation.value.type()))
            .bind(5, operation.value.data());
        if (!upsert.exec())
            return false;
        changes.insert({fold, false});
        return true;
    }
    case RegistryBatch::Kind::DeleteValue: {
        SqliteConnection::Query remove(db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        if (!remove.bind(1, fold).bind(2, RegistryKeyName::fold(operation.name)).exec())
            return false;
        if (db.changes() > 0)
            changes.insert({fold, false});
        return true;
    }
    case RegistryBatch::Kind::DeleteTree: {
        if (key.isEmpty()) {
            error = QStringLiteral("the root key of a hive cannot be deleted");
            return false;
        }
        // Example: for fold "a" this removes "a" and everything in ["a\", "a]"), so "a\b" goes but
        // "ab" and "a!" stay, as "b" sorts after "]" and "!" before "\".
        SqliteConnection::Query keys(db, "DELETE FROM keys WHERE fold = ?1 OR (fold >= ?2 AND fold < ?3)");
        if (!keys.bind(1, fold).bind(2, subtreeBegin(fold)).bind(3, subtreeEnd(fold)).exec())
            return false;
        const bool removedKeys = db.changes() > 0;
        SqliteConnection::Query vals(db, "DELETE FROM vals WHERE key = ?1 OR (key >= ?2 AND key < ?3)");
        if (!vals.bind(1, fold).bind(2, subtreeBegin(fold)).bind(3, subtreeEnd(fold)).exec())
            return false;
        // Only a tree that existed is logged: its parent lost a sub-key, and the tree entry lets
        // watchers on keys inside it see them go.
        if (removedKeys || db.changes() > 0) {
            changes.insert({RegistryKeyName::fold(parentOf(key)), false});
            changes.insert({fold, true});
        }
        return true;
    }
    }
    return false;
}

RegistryStore::RegistryStore(const QString &databaseFile) : d(std::make_unique<Private>(databaseFile)) {}

RegistryStore::~RegistryStore() = default;

// A store whose open failed is kept as well, and since valid is only set in the constructor it
// answers every later call as invalid.
RegistryStore &RegistryStore::forHive(RegistryHive hive)
{
    // A lock for each hive: opening one (its file, journal and schema) must
    // not hold up another thread's reads of a hive already open.
    static QMutex mutexes[3];
    // Never destroyed: worker threads may still read settings while static
    // objects are torn down at exit.
    static RegistryStore *stores[3] = {};
    QMutexLocker lock(&mutexes[int(hive)]);
    RegistryStore *&store = stores[int(hive)];
    if (!store)
        store = new RegistryStore(QDir(directory()).filePath(fileName(hive)));
    return *store;
}

QString RegistryStore::directory()
{
    // A non-empty environment variable overrides the location; otherwise the folder lies under the
    // user's generic config location.
    const QString explicitDirectory = qEnvironmentVariable("ORB_REGISTRY_DIR");
    if (!explicitDirectory.isEmpty())
        return explicitDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orb/registry");
}

QString RegistryStore::fileName(RegistryHive hive)
{
    return RegistryPath::hiveName(hive) + QStringLiteral(".db");
}

bool RegistryStore::isValid() const
{
    return d->valid;
}

QString RegistryStore::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

bool RegistryStore::keyExists(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    // An empty key, the hive root, always exists while the store is valid.
    return d->valid && d->keyFoldExists(RegistryKeyName::fold(RegistryKeyName::normalize(key)));
}

std::optional<RegistryValue> RegistryStore::value(const QString &key, const QString &name) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->valid)
        return std::nullopt;
    // Checked under the mutex before every lookup, so another process's write is seen at the first
    // read after its commit raises the counter.
    d->dropCacheIfStale();
    // Cached under the spelling asked for: a second spelling of the same name
    // costs one more lookup, never a fold on the fast path.
    const QString cacheKey = key + QChar::Null + name;
    // The NUL in the cache key keeps key "a" with name "bc" apart from key "ab" with name "c".
    const auto cached = d->cache.constFind(cacheKey);
    if (cached != d->cache.constEnd())
        return *cached;
    std::optional<RegistryValue> result = d->readValue(RegistryKeyName::fold(RegistryKeyName::normalize(key)), name);
    // Misses are cached too; at the limit the whole cache is dropped rather than evicting entries
    // one by one.
    if (d->cache.size() >= kCacheLimit)
        d->cache.clear();
    d->cache.insert(cacheKey, result);
    return result;
}

QStringList RegistryStore::subKeys(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    QStringList names;
    if (!d->valid)
        return names;
    // Ordered by folded name, so sub-keys come back in case-insensitive order with their stored
    // spelling.
    SqliteConnection::Query query(d->db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    query.bind(1, RegistryKeyName::fold(RegistryKeyName::normalize(key)));
    while (query.next())
        names.append(query.text(0));
    return names;
}

QVector<RegistryNamedValue> RegistryStore::values(const QString &key) const
{
    QMutexLocker lock(&d->mutex);
    QVector<RegistryNamedValue> result;
    if (!d->valid)
        return result;
    // Ordered by row id: values come back in the order first written, since an update keeps its
    // row.
    SqliteConnection::Query query(d->db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    query.bind(1, RegistryKeyName::fold(RegistryKeyName::normalize(key)));
    while (query.next())
        result.append({query.text(0), RegistryValue(quint32(query.number(1)), query.blob(2))});
    return result;
}

// Each single-operation helper wraps its operation in a batch so it shares apply's transaction,
// logging and counter handling.
bool RegistryStore::createKey(const QString &key)
{
    RegistryBatch batch;
    batch.createKey(key);
    return apply(batch);
}

bool RegistryStore::setValue(const QString &key, const QString &name, const RegistryValue &value)
{
    RegistryBatch batch;
    batch.setValue(key, name, value);
    return apply(batch);
}

bool RegistryStore::deleteValue(const QString &key, const QString &name)
{
    RegistryBatch batch;
    batch.deleteValue(key, name);
    return apply(batch);
}

bool RegistryStore::deleteTree(const QString &key)
{
    RegistryBatch batch;
    batch.deleteTree(key);
    return apply(batch);
}

// BEGIN IMMEDIATE takes the write lock before any operation runs, so no other writer can commit
// between them; the first failing operation stops the loop and the whole transaction is rolled
// back.
bool RegistryStore::apply(const RegistryBatch &batch)
{
    QMutexLocker lock(&d->mutex);
    if (!d->valid)
        return false;
    d->error.clear();
    if (!d->db.execute("BEGIN IMMEDIATE")) {
        d->error = d->db.errorString();
        return false;
    }
    // A set, so a key touched many times in one batch gets one log row per kind of change.
    QSet<QPair<QString, bool>> changes;
    bool ok = true;
    for (const RegistryBatch::Operation &operation : batch.operations()) {
        ok = d->applyOperation(operation, changes);
        if (!ok)
            break;
    }
    for (auto change = changes.cbegin(); ok && change != changes.cend(); ++change) {
        SqliteConnection::Query log(d->db, "INSERT INTO changes(key, tree) VALUES(?1, ?2)");
        ok = log.bind(1, change->first).bind(2, qint64(change->second)).exec();
    }
    if (ok && !changes.isEmpty()) {
        // Keeps the last kChangeLogLength sequence numbers: after inserting seq 5000, rows up to
        // 2952 are deleted.
        SqliteConnection::Query trim(d->db, "DELETE FROM changes WHERE seq <= last_insert_rowid() - ?1");
        ok = trim.bind(1, kChangeLogLength).exec();
    }
    if (!ok || !d->db.execute("COMMIT")) {
        // applyOperation sets error only for a hive-root delete; any other failure takes SQLite's
        // message.
        if (d->error.isEmpty())
            d->error = d->db.errorString();
        d->db.execute("ROLLBACK");
        return false;
    }
    // Raised only after the commit: a reader that sees the new count is sure
    // to read the new data. The own cache goes at once.
    if (!changes.isEmpty())
        d->counter->increment();
    d->cache.clear();
    return true;
}

quint64 RegistryStore::changeCounter() const
{
    // Takes no lock and touches no database, so watchers can poll it cheaply.
    return d->valid ? d->counter->load() : 0;
}

quint64 RegistryStore::lastChangeSequence() const
{
    QMutexLocker lock(&d->mutex);
    if (!d->valid)
        return 0;
    SqliteConnection::Query query(d->db, "SELECT COALESCE(MAX(seq), 0) FROM changes");
    return query.next() ? quint64(query.number(0)) : 0;
}

// *newest advances to the last sequence read and stays at sequence when there is nothing new or
// the store is invalid.
bool RegistryStore::changesSince(quint64 sequence, QVector<RegistryChange> *changes, quint64 *newest) const
{
    QMutexLocker lock(&d->mutex);
    *newest = sequence;
    if (!d->valid)
        return true;
    SqliteConnection::Query query(d->db, "SELECT seq, key, tree FROM changes WHERE seq > ?1 ORDER BY seq");
    query.bind(1, qint64(sequence));
    bool complete = true;
    bool first = true;
    while (query.next()) {
        const quint64 seq = quint64(query.number(0));
        // A first row past sequence + 1 means entries were trimmed before the caller read them:
        // from 10, a first row of 15 gives false, though the rows read are still returned.
        if (first && seq != sequence + 1)
            complete = false;
        first = false;
        changes->append({query.text(1), query.number(2) != 0});
        *newest = seq;
    }
    return complete;
}
