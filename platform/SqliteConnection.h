#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A thin owner of one SQLite connection with a cache of prepared statements.
// Statements are always parameterised; callers bind texts and blobs, never
// build SQL from data.
class SqliteConnection
{
public:
    class Query
    {
    public:
        Query(SqliteConnection &connection, const char *sql);
        ~Query();
        Query(const Query &) = delete;
        Query &operator=(const Query &) = delete;

        Query &bind(int index, const QString &text);
        Query &bind(int index, const QByteArray &blob);
        Query &bind(int index, qint64 number);

        // Steps once: true while a row is there. Errors end the iteration and
        // are kept in ok() and the connection's error text.
        bool next();
        // Runs a statement that gives no rows; true on success.
        bool exec();
        bool ok() const { return m_ok; }

        QString text(int column) const;
        QByteArray blob(int column) const;
        qint64 number(int column) const;

    private:
        SqliteConnection &m_connection;
        sqlite3_stmt *m_statement = nullptr;
        bool m_ok = false;
    };

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool open(const QString &fileName, int busyTimeoutMs);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one or more statements without parameters (set-up, transactions).
    bool execute(const char *sql);
    qint64 changes() const;
    QString errorString() const { return m_error; }

private:
    sqlite3_stmt *prepared(const char *sql);
    void recordError(const char *what);

    sqlite3 *m_db = nullptr;
    QHash<const char *, sqlite3_stmt *> m_statements;
    QString m_error;
};
