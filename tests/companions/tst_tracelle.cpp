/*
 * Runs the trace_writer helper program against the fixture's HTTP service and checks where its
 * usage records end up. Each test starts from an empty SQLite cache and an empty service store,
 * and points the workbench service entry either at the fixture or at a loopback port that refuses
 * connections. It then runs the helper with a command and compares the single line the helper
 * prints. Results are read back from two places: the JSON-lines file in which the service stored
 * what it received, and the helper's cache database of records not yet sent. initTestCase must set
 * up the fixture first, because init and every test use its data path and service URL.
 */
#include "../network/DownloadFixture.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "platform/RegistrySettings.h"
#include "platform/SqliteConnection.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// The usage-trace component as the workbench uses it (a helper program
// records through the usage records), uploading to orb-service.
class tst_Tracelle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void recordsReachTheServiceInBatches();
    void recordsSurviveKillAndUnreachableService();
    void capDropsTheOldest();
    void earlierBatchWaitsForTheStartToPass();

private:
    QString runWriter(const QStringList &arguments, QProcess *process = nullptr);
    QVector<QJsonObject> storedRecords() const;
    qint64 cachedCount(qint64 *dropped = nullptr) const;
    void pointAt(const QString &baseUrl);
    QString cachePath() const;

    DownloadFixture m_fixture;
};

void tst_Tracelle::initTestCase()
{
    QVERIFY(m_fixture.setUp());
    // A refused connection is not worth the download library's retries here.
    m_fixture.setTransferValues({{QStringLiteral("Retries"), 0}, {QStringLiteral("ConnectTimeout"), 2000}});
}

void tst_Tracelle::init()
{
    // The -wal and -shm files are SQLite's write-ahead companions. Leaving them behind could bring
    // a previous test's cached records back into the fresh database.
    QFile::remove(cachePath());
    QFile::remove(cachePath() + QStringLiteral("-wal"));
    QFile::remove(cachePath() + QStringLiteral("-shm"));
    // Clearing the service's store means storedRecords sees only uploads made by this test.
    QFile::remove(m_fixture.dataPath(QStringLiteral(".state/usage/records.jsonl")));
    // Some tests point at the refused port, so every test begins aimed at the fixture again.
    pointAt(m_fixture.service().baseUrl());
}

QString tst_Tracelle::cachePath() const
{
    // XDG_DATA_HOME is read at each call, so this path follows whatever environment the test
    // process has at that moment.
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/ORB/trace_writerDataLog.db");
}

void tst_Tracelle::pointAt(const QString &baseUrl)
{
    // Each helper started after this call uploads to the URL stored here, so switching between the
    // fixture and the refused port is done only through this registry value.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::WorkbenchService), baseUrl);
}

// Returns the helper's first output line, trimmed, or an empty string if the helper fails to start
// or prints nothing within 60 s; the empty string makes the caller's QCOMPARE fail. If the caller
// passes a process, the helper is left running for the caller to end. Otherwise this waits for the
// helper to exit, so its cache is no longer being written when the test reads it.
QString tst_Tracelle::runWriter(const QStringList &arguments, QProcess *process)
{
    QProcess own;
    QProcess *writer = process ? process : &own;
    writer->start(QCoreApplication::applicationDirPath() + QStringLiteral("/trace_writer"), arguments);
    if (!writer->waitForStarted())
        return QString();
    // qWaitFor keeps the event loop turning, which lets QProcess take in the helper's output while
    // waiting.
    if (!QTest::qWaitFor([writer] { return writer->canReadLine(); }, 60000))
        return QString();
    const QString line = QString::fromUtf8(writer->readLine()).trimmed();
    if (!process)
        writer->waitForFinished();
    return line;
}

// Parses one JSON object per line. A missing file gives an empty vector, which is how a test sees
// that nothing was uploaded.
QVector<QJsonObject> tst_Tracelle::storedRecords() const
{
    QVector<QJsonObject> records;
    QFile file(m_fixture.dataPath(QStringLiteral(".state/usage/records.jsonl")));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd())
            records.append(QJsonDocument::fromJson(file.readLine()).object());
    }
    return records;
}

// Returns -1 if the database cannot be opened with the 5000 ms timeout or the count query yields
// no row. *dropped is set to 0 when the counters table has no 'dropped' row.
qint64 tst_Tracelle::cachedCount(qint64 *dropped) const
{
    SqliteConnection db;
    if (!db.open(cachePath(), 5000))
        return -1;
    SqliteConnection::Query count(db, "SELECT COUNT(*) FROM records");
    SqliteConnection::Query lost(db, "SELECT value FROM counters WHERE name = 'dropped'");
    if (dropped)
        *dropped = lost.next() ? lost.number(0) : 0;
    return count.next() ? count.number(0) : -1;
}

void tst_Tracelle::recordsReachTheServiceInBatches()
{
    // Counts earlier requests first, because the fixture's request log also holds those of
    // previous tests.
    const int before = m_fixture.requestsFor(QStringLiteral("/api/usage/v1/records")).size();
    QCOMPARE(runWriter({QStringLiteral("record"), QStringLiteral("250")}), QStringLiteral("uploaded 1"));
    const QVector<QJsonObject> records = storedRecords();
    QCOMPARE(records.size(), 250);
    QCOMPARE(records.first().value(QLatin1String("funcName")).toString(), QStringLiteral("事件 0"));
    QCOMPARE(records.last().value(QLatin1String("funcName")).toString(), QStringLiteral("事件 249"));
    // The cache never kept, and the service never got, a password.
    QCOMPARE(records.first().value(QLatin1String("funcData")).toString(), QStringLiteral("password=***"));
    QCOMPARE(records.first().value(QLatin1String("productName")).toString(), QStringLiteral("ORB"));
    // The 250 records must arrive in 2 to 4 requests, which shows the helper splits them into
    // batches. The exact batch size is left open.
    const int requests = m_fixture.requestsFor(QStringLiteral("/api/usage/v1/records")).size() - before;
    QVERIFY2(requests >= 2 && requests <= 4, qPrintable(QString::number(requests)));
    // A successful upload leaves the cache empty.
    QCOMPARE(cachedCount(), qint64(0));
}

void tst_Tracelle::recordsSurviveKillAndUnreachableService()
{
    // Port 1 on loopback refuses every connection.
    pointAt(QStringLiteral("http://127.0.0.1:1"));
    QProcess writer;
    // --hold keeps the helper alive after it reports, so it can be killed while its 20 records sit
    // only in the cache.
    QCOMPARE(runWriter({QStringLiteral("record"), QStringLiteral("20"), QStringLiteral("--hold")}, &writer),
             QStringLiteral("uploaded 0"));
    QCOMPARE(cachedCount(), qint64(20));
    // kill gives the helper no chance to clean up, so only what it had already written to the
    // cache can survive.
    writer.kill();
    QVERIFY(writer.waitForFinished());
    QVERIFY(storedRecords().isEmpty());

    pointAt(m_fixture.service().baseUrl());
    // A new helper run finds the killed process's 20 records in the cache and uploads them, oldest
    // first.
    QCOMPARE(runWriter({QStringLiteral("flush")}), QStringLiteral("uploaded 1"));
    const QVector<QJsonObject> records = storedRecords();
    QCOMPARE(records.size(), 20);
    QCOMPARE(records.first().value(QLatin1String("funcName")).toString(), QStringLiteral("事件 0"));
    QCOMPARE(cachedCount(), qint64(0));
}

void tst_Tracelle::capDropsTheOldest()
{
    pointAt(QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(runWriter({QStringLiteral("record"), QStringLiteral("350")}), QStringLiteral("uploaded 0"));
    qint64 dropped = 0;
    // With the service unreachable, 350 records leave 300 in the cache, and the dropped counter
    // records the other 350 − 300 = 50.
    QCOMPARE(cachedCount(&dropped), qint64(300));
    QCOMPARE(dropped, qint64(50));

    pointAt(m_fixture.service().baseUrl());
    QCOMPARE(runWriter({QStringLiteral("flush")}), QStringLiteral("uploaded 1"));
    const QVector<QJsonObject> records = storedRecords();
    QCOMPARE(records.size(), 300);
    // The first stored record is 事件 50, so records 0 to 49 were the ones dropped: the cap removes
    // the oldest.
    QCOMPARE(records.first().value(QLatin1String("funcName")).toString(), QStringLiteral("事件 50"));
}

// A full batch an earlier run left behind (the machine was offline) waits out
// the start like a single record, even when the start adds one: uploading
// loads the TLS stack while the workbench is still putting its window up.
void tst_Tracelle::earlierBatchWaitsForTheStartToPass()
{
    pointAt(QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(runWriter({QStringLiteral("record"), QStringLiteral("250")}), QStringLiteral("uploaded 0"));
    QCOMPARE(cachedCount(), qint64(250));

    pointAt(m_fixture.service().baseUrl());
    QProcess idle;
    // The helper is not awaited here, because its upload is meant to happen later on its own.
    idle.start(QCoreApplication::applicationDirPath() + QStringLiteral("/trace_writer"), {QStringLiteral("idle")});
    QVERIFY(idle.waitForStarted());
    // After one second nothing has arrived yet, which shows the cached batch waits out the start.
    QTest::qWait(1000);
    QVERIFY(storedRecords().isEmpty());
    // 251 is the 250 cached records plus the one record the idle run adds at its own start, all
    // expected within 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(storedRecords().size(), 251, 20000);
    idle.kill();
    idle.waitForFinished();
}

QTEST_GUILESS_MAIN(tst_Tracelle)
#include "tst_tracelle.moc"
