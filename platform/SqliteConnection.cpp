/*
 * Wraps one SQLite handle and caches prepared statements keyed by the SQL text's pointer. A Query
 * borrows a cached statement for its lifetime, binds parameters and steps it, then resets it on
 * destruction so the next Query on the same SQL starts clean. Failures are kept as the
 * connection's error text and logged.
 */
#include "SqliteConnection.h"

#include "PlatformLog.h"

#include <QFile>

#include <sqlite3.h>

SqliteConnection::~SqliteConnection()
{
    close();
}

bool SqliteConnection::open(const QString &fileName, int busyTimeoutMs)
{
    // Reopening first finalises cached statements, which belong to the old handle; with
    // SQLITE_OPEN_NOMUTEX, SQLite does not serialise use of this handle, so callers on several
    // threads must do so themselves.
    close();
    // No SQLITE_OPEN_CREATE: the caller creates the file with the mode it
    // wants, and a missing file must not silently become an empty database.
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        recordError("open");
        // sqlite3_open_v2 can leave a handle even on failure, so it is closed only after
        // recordError has taken its message.
        close();
        return false;
    }
    // A lock held by another process is waited on for up to busyTimeoutMs before a call fails as
    // busy.
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    return true;
}

void SqliteConnection::close()
{
    // Statements are finalised first because sqlite3_close refuses to close a handle that still
    // has them.
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    m_statements.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool SqliteConnection::execute(const char *sql)
{
    if (!m_db)
        return false;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        recordError(sql);
        return false;
    }
    return true;
}

qint64 SqliteConnection::changes() const
{
    // Rows changed by the most recent INSERT, UPDATE or DELETE on this handle.
    return m_db ? sqlite3_changes(m_db) : 0;
}

sqlite3_stmt *SqliteConnection::prepared(const char *sql)
{
    if (!m_db)
        return nullptr;
    // Keyed by the pointer, not the text, so the same literal finds its statement again.
    // operator[] inserts a null entry, which a failed prepare removes.
    sqlite3_stmt *&statement = m_statements[sql];
    if (!statement && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        recordError(sql);
        m_statements.remove(sql);
        return nullptr;
    }
    return statement;
}

void SqliteConnection::recordError(const char *what)
{
    // A null handle means open could not even allocate one.
    m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    qCWarning(lcPlatform).noquote() << "sqlite:" << m_error << "in" << what;
}

SqliteConnection::Query::Query(SqliteConnection &connection, const char *sql)
    : m_connection(connection), m_statement(connection.prepared(sql)), m_ok(m_statement != nullptr)
{
}

SqliteConnection::Query::~Query()
{
    if (m_statement) {
        // Resetting and clearing bindings leaves the shared statement ready for the next Query;
        // two live Queries on one SQL text would share it.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

SqliteConnection::Query &SqliteConnection::Query::bind(int index, const QString &text)
{
    if (m_statement) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this call
        // returns.
        sqlite3_bind_text(m_statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }
    return *this;
}

SqliteConnection::Query &SqliteConnection::Query::bind(int index, const QByteArray &blob)
{
    if (m_statement)
        sqlite3_bind_blob(m_statement, index, blob.constData(), blob.size(), SQLITE_TRANSIENT);
    return *this;
}

SqliteConnection::Query &SqliteConnection::Query::bind(int index, qint64 number)
{
    if (m_statement)
        sqlite3_bind_int64(m_statement, index, number);
    return *this;
}

bool SqliteConnection::Query::next()
{
    if (!m_statement || !m_ok)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE ends cleanly; anything else marks the query failed, and every later next()
    // returns false at once.
    if (rc != SQLITE_DONE) {
        m_ok = false;
        m_connection.recordError(sqlite3_sql(m_statement));
    }
    return false;
}

bool SqliteConnection::Query::exec()
{
    // A statement that yields a row still counts as success here.
    next();
    return m_ok;
}

QString SqliteConnection::Query::text(int column) const
{
    // Only meaningful after next() returned true, while that row is current.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                             sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteConnection::Query::blob(int column) const
{
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                      sqlite3_column_bytes(m_statement, column));
}

qint64 SqliteConnection::Query::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}
