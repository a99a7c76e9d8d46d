/*
 * Exercises the download library through a DownloadFixture that runs the service and starts helper
 * peers by mode name (relay, status, stall, echo and oversized-body modes). Whole-file tasks go
 * through ORBDownloadTasks with a TaskRecorder as each task's callback context, and runTask waits
 * for a final state before deleting the task. Before every test, init restores the quickFailures()
 * values, so a test that raises retries or limits affects only itself. initTestCase writes
 * hello.txt and the 24 MiB mid.bin that several tests share. Results are checked through the
 * target file, its .cvpart partial file and the fixture's per-path request log.
 */
#include "DownloadFixture.h"
#include "TaskRecorder.h"

#include "core/ORBDownloadLibrary.h"
#include "core/ORBDownloadTasks.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// runTask and the QTRY waits give up after this many milliseconds.
constexpr int TaskTimeoutMs = 120000;
// It is written to the service as UTF-8 and compared as a QString, so getAndTinyFile also checks
// the decoding of non-ASCII text.
const QString kHello = QStringLiteral("你好, Corvane\n");

// Fast time-outs, so that failures end within seconds.
QVariantMap quickFailures(int retries = 0)
{
    // retries defaults to zero, so a failure ends the task on its first attempt; quickFailures(2)
    // allows three requests in all, as transientFailuresAreRetried counts.
    return {{QStringLiteral("ConnectTimeout"), 2000},
            {QStringLiteral("StallTimeout"), 1},
            {QStringLiteral("Retries"), retries},
            {QStringLiteral("RetryDelay"), 50}};
}

bool partialExists(const QString &target)
{
    // A running or interrupted task keeps its data in the target name plus .cvpart; tests use this
    // to tell an unfinished transfer from none at all.
    return QFile::exists(target + QStringLiteral(".cvpart"));
}

} // namespace

class tst_Corvane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Every test starts from the fast-failure values, whatever the previous test set.
    void init() { m_fixture.setTransferValues(quickFailures()); }

    void lookup_data();
    void lookup();

    void getAndTinyFile();
    void tinyFileFailureLeavesNothing();
    void post();
    void largeTaskWithProgress();
    void interruptedTaskIsResumedByTheNextTask();
    void changedFileStartsOver();
    void retriedTaskResumesItself();
    void failureStates_data();
    void failureStates();
    void transientFailuresAreRetried_data();
    void transientFailuresAreRetried();
    void sameUrlRunsOneDownload();
    void hostileServers_data();
    void hostileServers();
    void deletedTaskIsQuiet();
    void concurrentTransfersAreBounded();

private:
    // Runs a task for url to target and waits for its final state.
    int runTask(const QString &url, const QString &target, TaskRecorder *recorder);

    DownloadFixture m_fixture;
};

void tst_Corvane::initTestCase()
{
    QVERIFY2(m_fixture.setUp(), "orb-service did not start");
    QVERIFY(m_fixture.writeData(QStringLiteral("hello.txt"), kHello.toUtf8()));
    // 24 << 20 bytes is 24 MiB, above the tiny-file limit that tinyFileFailureLeavesNothing relies
    // on, and the source that the relay tests cut short.
    QVERIFY(m_fixture.generateData(QStringLiteral("mid.bin"), 24 << 20, 1));
}

int tst_Corvane::runTask(const QString &url, const QString &target, TaskRecorder *recorder)
{
    // A task that cannot be created returns -1 at once, which no state comparison accepts.
    if (!ORBDownloadTasks::instance().createTask(url, target, &TaskRecorder::callback, recorder))
        return -1;
    const bool finished = QTest::qWaitFor([recorder] { return recorder->isFinished(); }, TaskTimeoutMs);
    // deleteTask runs whether the task finished or timed out; -1 then marks the time-out.
    ORBDownloadTasks::instance().deleteTask(url);
    return finished ? recorder->finalState() : -1;
}

void tst_Corvane::lookup_data()
{
    // Folders below a temporary root; libraries separated by ";".
    QTest::addColumn<QByteArray>("programFolder");
    QTest::addColumn<QByteArray>("libraries");
    QTest::addColumn<QByteArray>("installPath");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("beside the program") << QByteArray("Channels/ORB/1.0") << QByteArray("Channels/ORB/1.0/libCorvane.so")
                                        << QByteArray() << QByteArray() << QByteArray("Channels/ORB/1.0/libCorvane.so");
    // No library file is created here, yet the Service path is still expected, and the '..' stays
    // unresolved in the comparison.
    QTest::newRow("a Core folder: its Service folder") << QByteArray("Core/2.0/bin") << QByteArray() << QByteArray()
                                                       << QByteArray() << QByteArray("Core/2.0/bin/../Service/libCorvane.so");
    // With Version 7, the versioned folder is chosen over the shared one, although both files
    // exist.
    QTest::newRow("under Apps: the versioned Service folder")
        << QByteArray("Apps/Tool/3.1") << QByteArray("Core/7/Service/libCorvane.so;Core/Service/libCorvane.so")
        << QByteArray() << QByteArray("7") << QByteArray("Core/7/Service/libCorvane.so");
    // The uppercase CHANNELS folder still matches, and the shared folder is chosen despite Version
    // 7.
    QTest::newRow("under channels, any case: the shared Service folder")
        << QByteArray("CHANNELS/Web/1.2") << QByteArray("Core/Service/libCorvane.so") << QByteArray() << QByteArray("7")
        << QByteArray("Core/Service/libCorvane.so");
    QTest::newRow("no version: version 1") << QByteArray("Apps/Tool/3.1") << QByteArray("Core/1/Service/libCorvane.so")
                                           << QByteArray() << QByteArray() << QByteArray("Core/1/Service/libCorvane.so");
    // Outside the known layouts, the registry Path is used, here with Version 2 and still the
    // unversioned Core/Service folder; install-root exists but holds no library file.
    QTest::newRow("elsewhere: the installed Path") << QByteArray("elsewhere/bin") << QByteArray()
                                                   << QByteArray("install-root") << QByteArray("2")
                                                   << QByteArray("install-root/Core/Service/libCorvane.so");
    QTest::newRow("elsewhere, not installed: nothing")
        << QByteArray("elsewhere/bin") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    // missing-root is never created (only install-root is), so a Path pointing at it gives an
    // empty result.
    QTest::newRow("elsewhere, install root gone: nothing")
        << QByteArray("elsewhere/bin") << QByteArray() << QByteArray("missing-root") << QByteArray() << QByteArray();
}

void tst_Corvane::lookup()
{
    QFETCH(QByteArray, programFolder);
    QFETCH(QByteArray, libraries);
    QFETCH(QByteArray, installPath);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, expected);

    // Each row gets its own temporary root, removed when it goes out of scope, so rows never see
    // each other's files.
    QTemporaryDir root;
    const QString base = root.path() + QLatin1Char('/');
    const QString program = base + QString::fromUtf8(programFolder);
    QDir().mkpath(program);
    QDir().mkpath(base + QStringLiteral("install-root"));
    // Splitting an empty QByteArray gives one empty item, which the isEmpty check skips.
    for (const QByteArray &library : libraries.split(';')) {
        if (library.isEmpty())
            continue;
        const QString path = base + QString::fromUtf8(library);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opening for writing creates an empty file; its content plays no part.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Path and Version are written in every row, even when empty, so an earlier row's values do
    // not carry over.
    RegistrySettings settings(ORBRegistryRoots::Root);
    settings.setValue(ORBRegistryRoots::PathValue, installPath.isEmpty() ? QString() : base + QString::fromUtf8(installPath));
    settings.setValue(ORBRegistryRoots::VersionValue, QString::fromUtf8(version));

    // Expected paths are relative to the root, so the root is prefixed unless the row expects
    // nothing.
    QCOMPARE(ORBDownloadLibrary::libraryPath(program), expected.isEmpty() ? QString() : base + QString::fromUtf8(expected));
}

void tst_Corvane::getAndTinyFile()
{
    QCOMPARE(ORBDownloadLibrary::httpGet(m_fixture.serviceUrl(QStringLiteral("/hello.txt"))), kHello);

    const QString target = m_fixture.filePath(QStringLiteral("tiny/hello.txt"));
    QVERIFY(ORBDownloadLibrary::downloadTinyFile(m_fixture.serviceUrl(QStringLiteral("/hello.txt")), target));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("hello.txt"))));

    // Not a web address: nothing is requested.
    QCOMPARE(ORBDownloadLibrary::httpGet(QStringLiteral("file:///etc/passwd")), QString());
    // The target gets a .2 suffix, so it is a different file from the one just downloaded.
    QVERIFY(!ORBDownloadLibrary::downloadTinyFile(QStringLiteral("ftp://127.0.0.1/x"), target + QStringLiteral(".2")));
}

void tst_Corvane::tinyFileFailureLeavesNothing()
{
    const QString target = m_fixture.filePath(QStringLiteral("tiny/missing.txt"));
    QVERIFY(!ORBDownloadLibrary::downloadTinyFile(m_fixture.serviceUrl(QStringLiteral("/missing.txt")), target));
    QCOMPARE(ORBDownloadLibrary::httpGet(m_fixture.serviceUrl(QStringLiteral("/missing.txt"))), QString());
    QVERIFY(!QFile::exists(target));
    // Only the hello.txt from getAndTinyFile may remain, which relies on QtTest running slots in
    // declaration order.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("hello.txt")});

    // More than 16 MiB is no tiny file, and no body held in memory either.
    QVERIFY(!ORBDownloadLibrary::downloadTinyFile(m_fixture.serviceUrl(QStringLiteral("/mid.bin")), target));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(ORBDownloadLibrary::httpGet(m_fixture.serviceUrl(QStringLiteral("/mid.bin"))), QString());
}

void tst_Corvane::post()
{
    ListeningProcess echo;
    // The echo peer answers with the request body, so the reply must equal what was posted,
    // non-ASCII text included.
    QVERIFY(m_fixture.startPeer(&echo, {QStringLiteral("echo")}));
    const QString body = QStringLiteral("name=值&b=2");
    QCOMPARE(ORBDownloadLibrary::httpPost(echo.url(QStringLiteral("/echo")), body), body);
    // Called without a body, the post gives an empty result.
    QCOMPARE(ORBDownloadLibrary::httpPost(echo.url(QStringLiteral("/echo"))), QString());
}

void tst_Corvane::largeTaskWithProgress()
{
    // 200 << 20 bytes is 200 MiB; the data file is removed again once the content check has
    // passed.
    QVERIFY(m_fixture.generateData(QStringLiteral("large.bin"), 200 << 20, 2));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/large.bin"));
    TaskRecorder recorder;
    QCOMPARE(runTask(m_fixture.serviceUrl(QStringLiteral("/large.bin")), target, &recorder), int(CV_StateComplete));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("large.bin"))));
    QVERIFY(!partialExists(target));
    QFile::remove(m_fixture.dataPath(QStringLiteral("large.bin")));

    const QVector<TaskRecorder::Report> reports = recorder.reports();
    // The first report must be Waiting, and the last must reach 100 percent.
    QCOMPARE(reports.first().state, int(CV_StateWaiting));
    QCOMPARE(reports.last().percent, 100);
    int lastPercent = 0;
    int progressReports = 0;
    // mid(0, size - 1) leaves out the final report; every earlier one must be a running state
    // whose percentage never falls and stays below 100.
    for (const TaskRecorder::Report &report : reports.mid(0, reports.size() - 1)) {
        QVERIFY2(report.state == CV_StateWaiting || report.state == CV_StateConnecting
                     || report.state == CV_StateReceiving,
                 qPrintable(QString::number(report.state)));
        QVERIFY(report.percent >= lastPercent && report.percent < 100);
        lastPercent = report.percent;
        if (report.state == CV_StateReceiving)
            ++progressReports;
    }
    // At most about ten a second.
    const qint64 elapsedMs = reports.last().atMs - reports.first().atMs;
    // The bound is one Receiving report per 100 ms plus two spare, so a 3000 ms transfer allows at
    // most 32.
    QVERIFY2(progressReports <= elapsedMs / 100 + 2, qPrintable(QStringLiteral("%1 reports in %2 ms")
                                                                     .arg(progressReports)
                                                                     .arg(elapsedMs)));
}

void tst_Corvane::interruptedTaskIsResumedByTheNextTask()
{
    // The relay is given the service port and a cut of 5 MiB, so the first task fails with at most
    // that much saved.
    const qint64 cut = 5 << 20;
    ListeningProcess relay;
    QVERIFY(m_fixture.startPeer(&relay, {QStringLiteral("relay"), QString::number(m_fixture.service().port()),
                                         QString::number(cut)}));
    const QString url = relay.url(QStringLiteral("/mid.bin"));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/resumed.bin"));

    TaskRecorder first;
    QCOMPARE(runTask(url, target, &first), int(CV_StateNetworkError));
    QVERIFY(!QFile::exists(target));
    QVERIFY(partialExists(target));
    const qint64 partial = QFileInfo(target + QStringLiteral(".cvpart")).size();
    // The partial file holds what arrived before the cut: more than nothing, but no more than 5
    // MiB.
    QVERIFY(partial > 0 && partial <= cut);

    TaskRecorder second;
    QCOMPARE(runTask(url, target, &second), int(CV_StateComplete));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("mid.bin"))));
    QVERIFY(!partialExists(target));

    // The second request asked only for what was missing.
    const QVector<QJsonObject> requests = m_fixture.requestsFor(QStringLiteral("/mid.bin"));
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.last().value(QStringLiteral("status")).toInt(), 206);
    // The last request must be a 206 carrying exactly the missing bytes; after a 2 MiB partial,
    // that is 24 MiB minus 2 MiB, 23068672 bytes.
    QCOMPARE(requests.last().value(QStringLiteral("responseBytes")).toDouble(), double((24 << 20) - partial));
}

void tst_Corvane::changedFileStartsOver()
{
    // A 12 MiB file that the relay cuts after 3 MiB.
    QVERIFY(m_fixture.generateData(QStringLiteral("changing.bin"), 12 << 20, 3));
    ListeningProcess relay;
    QVERIFY(m_fixture.startPeer(&relay, {QStringLiteral("relay"), QString::number(m_fixture.service().port()),
                                         QString::number(3 << 20)}));
    const QString url = relay.url(QStringLiteral("/changing.bin"));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/changing.bin"));

    TaskRecorder first;
    QCOMPARE(runTask(url, target, &first), int(CV_StateNetworkError));
    QVERIFY(partialExists(target));

    // Regenerating it with a different last argument replaces the data under the partial file, so
    // the second task must fetch the whole file with a 200 and match the new data.
    QVERIFY(m_fixture.generateData(QStringLiteral("changing.bin"), 12 << 20, 4));
    TaskRecorder second;
    QCOMPARE(runTask(url, target, &second), int(CV_StateComplete));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("changing.bin"))));
    QCOMPARE(m_fixture.requestsFor(QStringLiteral("/changing.bin")).last().value(QStringLiteral("status")).toInt(), 200);
}

void tst_Corvane::retriedTaskResumesItself()
{
    // Two retries within one task; the last request being a 206 shows that the attempt that
    // completed continued from saved bytes.
    m_fixture.setTransferValues(quickFailures(2));
    ListeningProcess relay;
    QVERIFY(m_fixture.startPeer(&relay, {QStringLiteral("relay"), QString::number(m_fixture.service().port()),
                                         QString::number(2 << 20)}));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/retried.bin"));
    TaskRecorder recorder;
    QCOMPARE(runTask(relay.url(QStringLiteral("/mid.bin")), target, &recorder), int(CV_StateComplete));
    QVERIFY(DownloadFixture::sameContent(target, m_fixture.dataPath(QStringLiteral("mid.bin"))));
    QCOMPARE(m_fixture.requestsFor(QStringLiteral("/mid.bin")).last().value(QStringLiteral("status")).toInt(), 206);
}

void tst_Corvane::failureStates_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("state");
    QTest::newRow("404") << m_fixture.serviceUrl(QStringLiteral("/no-such-file.bin")) << int(CV_StateHttpError);
    // The URL uses a port from freePort on which no listener is started.
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x.bin").arg(ListeningProcess::freePort())
                             << int(CV_StateNetworkError);
}

void tst_Corvane::failureStates()
{
    QFETCH(QString, url);
    QFETCH(int, state);
    const QString target = m_fixture.filePath(QStringLiteral("tasks/failed.bin"));
    TaskRecorder recorder;
    QCOMPARE(runTask(url, target, &recorder), state);
    // A failed task leaves neither the target nor its partial file.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!partialExists(target));
}

void tst_Corvane::transientFailuresAreRetried_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    // With quickFailures(2), 5xx answers are tried three times and 4xx answers once; the peer logs
    // one line per request, and the lines are counted below.
    QTest::newRow("503: three attempts") << 503 << 3;
    QTest::newRow("500: three attempts") << 500 << 3;
    QTest::newRow("404: one") << 404 << 1;
    QTest::newRow("403: one") << 403 << 1;
}

void tst_Corvane::transientFailuresAreRetried()
{
    QFETCH(int, status);
    QFETCH(int, requests);
    m_fixture.setTransferValues(quickFailures(2));
    const QString log = m_fixture.filePath(QStringLiteral("status-%1.log").arg(status));
    ListeningProcess peer;
    QVERIFY(m_fixture.startPeer(&peer, {QStringLiteral("status"), QString::number(status), QStringLiteral("--log"), log}));

    TaskRecorder recorder;
    QCOMPARE(runTask(peer.url(QStringLiteral("/file.bin")), m_fixture.filePath(QStringLiteral("tasks/status.bin")),
                     &recorder),
             int(CV_StateHttpError));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), requests);
}

void tst_Corvane::sameUrlRunsOneDownload()
{
    QVERIFY(m_fixture.generateData(QStringLiteral("shared.bin"), 8 << 20, 5));
    const QString url = m_fixture.serviceUrl(QStringLiteral("/shared.bin"));
    // Everything but the path is upper-cased, so the two URLs differ only in the case of the
    // scheme and host.
    const QString upperCased = url.toUpper().replace(QStringLiteral("/SHARED.BIN"), QStringLiteral("/shared.bin"));
    TaskRecorder first;
    TaskRecorder second;
    ORBDownloadTasks &tasks = ORBDownloadTasks::instance();
    QVERIFY(tasks.createTask(url, m_fixture.filePath(QStringLiteral("tasks/shared-1.bin")), &TaskRecorder::callback, &first));
    QVERIFY(tasks.createTask(upperCased, m_fixture.filePath(QStringLiteral("tasks/shared-2.bin")),
                             &TaskRecorder::callback, &second));
    // The upper-cased URL names the existing task.
    QVERIFY(tasks.contains(upperCased));
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), TaskTimeoutMs);
    QCOMPARE(first.finalState(), int(CV_StateComplete));
    // Deleting by the upper-cased URL also removes the task created with the lower-case one.
    tasks.deleteTask(upperCased);
    QVERIFY(!tasks.contains(url));

    // The second createTask started no download: its recorder heard nothing, its target was never
    // written, and the service saw a single request.
    QVERIFY(second.reports().isEmpty());
    QVERIFY(!QFile::exists(m_fixture.filePath(QStringLiteral("tasks/shared-2.bin"))));
    QCOMPARE(m_fixture.requestsFor(QStringLiteral("/shared.bin")).size(), 1);
}

void tst_Corvane::hostileServers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("state");
    QTest::newRow("endless body") << QStringLiteral("endless") << int(CV_StateTooLarge);
    QTest::newRow("huge Content-Length") << QStringLiteral("huge-length") << int(CV_StateTooLarge);
    QTest::newRow("stall mid-transfer") << QStringLiteral("stall") << int(CV_StateNetworkError);
}

void tst_Corvane::hostileServers()
{
    QFETCH(QString, mode);
    QFETCH(int, state);
    QVariantMap values = quickFailures(1);
    // 4 << 20 caps the file size at 4 MiB; an endless body or a larger declared length must end as
    // TooLarge, while a stall ends as a network error.
    values.insert(QStringLiteral("MaxFileSize"), 4 << 20);
    m_fixture.setTransferValues(values);
    ListeningProcess peer;
    QVERIFY(m_fixture.startPeer(&peer, {mode}));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/hostile.bin"));

    TaskRecorder recorder;
    QCOMPARE(runTask(peer.url(QStringLiteral("/file.bin")), target, &recorder), state);
    QVERIFY(!QFile::exists(target));
    // The same limits hold for bodies kept in memory.
    QCOMPARE(ORBDownloadLibrary::httpGet(peer.url(QStringLiteral("/file.bin"))), QString());
}

void tst_Corvane::deletedTaskIsQuiet()
{
    // StallTimeout is 30 here against 1 in quickFailures, so the task is still stalled when it is
    // deleted.
    m_fixture.setTransferValues({{QStringLiteral("StallTimeout"), 30}});
    ListeningProcess peer;
    QVERIFY(m_fixture.startPeer(&peer, {QStringLiteral("stall")}));
    const QString url = peer.url(QStringLiteral("/file.bin"));
    const QString target = m_fixture.filePath(QStringLiteral("tasks/deleted.bin"));
    TaskRecorder recorder;
    QVERIFY(ORBDownloadTasks::instance().createTask(url, target, &TaskRecorder::callback, &recorder));
    // The partial file shows that the transfer has begun.
    QTRY_VERIFY_WITH_TIMEOUT(partialExists(target), 10000);
    ORBDownloadTasks::instance().deleteTask(url);
    // This is the report count at deletion; no report may be added after it.
    const int reports = recorder.reports().size();

    // A task for the same target may start at once, and it hears alone.
    TaskRecorder next;
    QVERIFY(ORBDownloadTasks::instance().createTask(url, target, &TaskRecorder::callback, &next));
    QTRY_VERIFY_WITH_TIMEOUT(!next.reports().isEmpty(), 10000);
    ORBDownloadTasks::instance().deleteTask(url);
    // After both deletions, the first recorder has no new reports and no final state, and no
    // target exists.
    QCOMPARE(recorder.reports().size(), reports);
    QVERIFY(!recorder.isFinished());
    QVERIFY(!QFile::exists(target));
}

void tst_Corvane::concurrentTransfersAreBounded()
{
    QVariantMap values = quickFailures();
    // Six stalling tasks run with MaxTransfers at 2; the peer logs one line per connection, ending
    // in the number of connections active at that moment.
    values.insert(QStringLiteral("MaxTransfers"), 2);
    m_fixture.setTransferValues(values);
    const QString log = m_fixture.filePath(QStringLiteral("concurrency.log"));
    ListeningProcess peer;
    QVERIFY(m_fixture.startPeer(&peer, {QStringLiteral("stall"), QStringLiteral("--log"), log}));

    constexpr int Tasks = 6;
    TaskRecorder recorders[Tasks];
    QStringList urls;
    for (int i = 0; i < Tasks; ++i) {
        urls.append(peer.url(QStringLiteral("/file-%1.bin").arg(i)));
        QVERIFY(ORBDownloadTasks::instance().createTask(urls.last(), m_fixture.filePath(QStringLiteral("tasks/c-%1").arg(i)),
                                                        &TaskRecorder::callback, &recorders[i]));
    }
    for (TaskRecorder &recorder : recorders)
        QTRY_VERIFY_WITH_TIMEOUT(recorder.isFinished(), TaskTimeoutMs);
    for (const QString &url : qAsConst(urls))
        ORBDownloadTasks::instance().deleteTask(url);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // One log line per task shows that each file was requested exactly once.
    QCOMPARE(lines.size(), Tasks);
    for (const QByteArray &line : lines) {
        // The connection being served is counted: at most one other.
        QVERIFY2(line.endsWith("active=1") || line.endsWith("active=2"), line.constData());
    }
}

QTEST_GUILESS_MAIN(tst_Corvane)
#include "tst_corvane.moc"
