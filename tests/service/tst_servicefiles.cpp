/*
 * Tests a file-serving process end to end. initTestCase builds a temporary home holding a data
 * folder, planted files and symbolic links and a secret file one level above the folder, then
 * starts one shared service that logs requests to a file in that home. Most slots talk to that
 * shared service through the curl client and check statuses, bodies and headers, while
 * busyPortFails and terminates start processes of their own beside it. Qt Test runs slots in
 * declaration order, so files written by earlier slots stay in the folder, and the log checks read
 * the last line of a log that every earlier request has grown.
 */
#include "CurlClient.h"
#include "ServiceProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The server core of orb-service, driven through curl: files of the data
// folder with ranges and entity tags, nothing outside the folder, limits,
// keep-alive, the request log and a clean end on SIGTERM.
class tst_ServiceFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void files_data();
    void files();
    void ranges_data();
    void ranges();
    void entityTags();
    void rangeOfAnotherVersion();
    void keepAlive();
    void limits();
    void requestLog();
    void requestLogMasksSecrets_data();
    void requestLogMasksSecrets();
    void largeFileStreams();
    void busyPortFails();
    void terminates();

private:
    void writeFile(const QString &name, const QByteArray &content);
    QByteArray requestLogText();
    // Reads the peak resident size from Linux /proc for the given process, or -1 when the file or
    // line is missing.
    static qint64 peakResidentKilobytes(qint64 pid);

    // Temporary root used as HOME; holds the data folder, secret.txt outside it and requests.log.
    QTemporaryDir m_root;
    // Path of the served folder, root/data; set in initTestCase before any writeFile call uses it.
    QString m_data;
    ServiceProcess m_service;
    CurlClient m_curl;
};

// Written both to a private file inside the folder and to a file outside it; files() checks that
// no reply body ever contains it, whatever the status.
static const QByteArray Secret("top secret outside the data folder");

// Creates missing parent folders so nested names like pages/index.html work, and truncates so
// rewriting a file fully replaces its old content, which the entity-tag tests depend on.
void tst_ServiceFiles::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_data + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

void tst_ServiceFiles::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Changed before any process is started here, so children that inherit the environment see the
    // temporary root as their home.
    qputenv("HOME", m_root.path().toLocal8Bit());
    m_data = m_root.filePath(QStringLiteral("data"));
    writeFile(QStringLiteral("digits.txt"), "0123456789");
    writeFile(QStringLiteral("empty.txt"), QByteArray());
    writeFile(QStringLiteral("pages/index.html"), "<html>index</html>");
    writeFile(QStringLiteral("中文/说明.txt"), "你好");
    // Lies inside the served folder, yet files() expects 404 for it.
    writeFile(QStringLiteral(".state/users.json"), Secret);
    // secret.txt sits in the root, one level above data; every escape row in files_data aims at
    // it.
    QFile outside(m_root.filePath(QStringLiteral("secret.txt")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write(Secret);
    outside.close();
    // Planted links: one leading out of the folder, one staying inside.
    QVERIFY(QFile::link(m_root.filePath(QStringLiteral("secret.txt")), m_data + QStringLiteral("/out.txt")));
    // The relative target resolves from pages/, so it names root/secret.txt.
    QVERIFY(QFile::link(QStringLiteral("../secret.txt"), m_data + QStringLiteral("/pages/up.txt")));
    // A folder link to the root, so /outdir/secret.txt reaches the outside file through a folder.
    QVERIFY(QFile::link(m_root.path(), m_data + QStringLiteral("/outdir")));
    // A relative link that stays inside the folder; it must be served like the file it names.
    QVERIFY(QFile::link(QStringLiteral("digits.txt"), m_data + QStringLiteral("/in.txt")));
    // The log goes to root/requests.log, where requestLogText reads it back.
    QVERIFY(m_service.start(m_data, m_root.filePath(QStringLiteral("requests.log"))));
}

void tst_ServiceFiles::cleanupTestCase()
{
    // The shared service must stop with 0 after every slot has run.
    QCOMPARE(m_service.stop(), 0);
}

void tst_ServiceFiles::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("file") << "/digits.txt" << 200 << QByteArray("0123456789");
    QTest::newRow("empty file") << "/empty.txt" << 200 << QByteArray();
    QTest::newRow("folder: its index") << "/pages/" << 200 << QByteArray("<html>index</html>");
    // files() checks the Location header: "/pages" is redirected to "/pages/".
    QTest::newRow("folder without slash: redirected") << "/pages" << 301 << QByteArray();
    QTest::newRow("encoded Chinese name") << "/%E4%B8%AD%E6%96%87/%E8%AF%B4%E6%98%8E.txt" << 200
                                          << QByteArray("你好");
    QTest::newRow("link inside the folder") << "/in.txt" << 200 << QByteArray("0123456789");
    QTest::newRow("unknown") << "/missing.txt" << 404 << QByteArray();
    // The folder exists but has no index.html, so the answer is 404 rather than a listing.
    QTest::newRow("no index") << "/%E4%B8%AD%E6%96%87/" << 404 << QByteArray();

    // Each escape attempt must get the same status as a missing file, so a blocked path looks like
    // an absent one.
    const int notFound = 404;
    QTest::newRow("dot-dot") << "/../secret.txt" << notFound << QByteArray();
    QTest::newRow("dot-dot deeper") << "/pages/../../secret.txt" << notFound << QByteArray();
    QTest::newRow("encoded dot-dot") << "/%2e%2e/secret.txt" << notFound << QByteArray();
    QTest::newRow("encoded dot-dot upper case") << "/%2E%2E/secret.txt" << notFound << QByteArray();
    // A decoded %2f must not act as a separator even though pages/index.html exists.
    QTest::newRow("encoded slash") << "/pages%2findex.html" << notFound << QByteArray();
    QTest::newRow("encoded slash and dot-dot") << "/pages%2F..%2F..%2Fsecret.txt" << notFound << QByteArray();
    QTest::newRow("encoded backslash") << "/..%5csecret.txt" << notFound << QByteArray();
    // A doubled leading slash must not be taken as an absolute path on disk.
    QTest::newRow("absolute path") << "//etc/passwd" << notFound << QByteArray();
    QTest::newRow("link out of the folder") << "/out.txt" << notFound << QByteArray();
    QTest::newRow("link climbing out") << "/pages/up.txt" << notFound << QByteArray();
    QTest::newRow("folder link out") << "/outdir/secret.txt" << notFound << QByteArray();
    QTest::newRow("private state") << "/.state/users.json" << notFound << QByteArray();
    // A NUL byte in the path is refused as a bad request, not looked up.
    QTest::newRow("encoded NUL") << "/digits.txt%00.html" << 400 << QByteArray();
}

void tst_ServiceFiles::files()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const CurlReply reply = m_curl.get(m_service.url(path));
    QCOMPARE(reply.status, status);
    // Checked for every row, error statuses included.
    QVERIFY(!reply.body.contains(Secret));
    if (status == 200)
        QCOMPARE(reply.body, body);
    if (status == 301)
        QCOMPARE(reply.header("location"), path.toUtf8() + '/');
}

void tst_ServiceFiles::ranges_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentRange");

    // digits.txt is 10 bytes long, so every Content-Range ends in /10.
    QTest::newRow("first bytes") << "bytes=0-3" << 206 << QByteArray("0123") << QByteArray("bytes 0-3/10");
    QTest::newRow("from an offset") << "bytes=7-" << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
    // A suffix range counts from the end: 10 − 2 = 8, giving bytes 8-9.
    QTest::newRow("last bytes") << "bytes=-2" << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
    QTest::newRow("end past the file: clamped") << "bytes=8-100" << 206 << QByteArray("89")
                                                << QByteArray("bytes 8-9/10");
    // A suffix of 50 exceeds the 10 bytes, so it is clamped to start at 0.
    QTest::newRow("suffix longer than the file") << "bytes=-50" << 206 << QByteArray("0123456789")
                                                 << QByteArray("bytes 0-9/10");
    QTest::newRow("start past the end") << "bytes=10-" << 416 << QByteArray() << QByteArray("bytes */10");
    QTest::newRow("far past the end") << "bytes=100-200" << 416 << QByteArray() << QByteArray("bytes */10");
    // Several ranges are answered with the whole file and no Content-Range header.
    QTest::newRow("several ranges: whole file") << "bytes=0-1,4-5" << 200 << QByteArray("0123456789")
                                                << QByteArray();
}

void tst_ServiceFiles::ranges()
{
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentRange);

    const CurlReply reply = m_curl.get(m_service.url(QStringLiteral("/digits.txt")),
                                       {QStringLiteral("-H"), QStringLiteral("Range: ") + range});
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
    QCOMPARE(reply.header("content-range"), contentRange);
}

void tst_ServiceFiles::entityTags()
{
    // Written while the service already runs; files created after start must be served too.
    writeFile(QStringLiteral("tagged.txt"), "first");
    const QString url = m_service.url(QStringLiteral("/tagged.txt"));
    const CurlReply first = m_curl.get(url);
    const QByteArray tag = first.header("etag");
    QVERIFY(tag.startsWith('"') && tag.endsWith('"'));

    // Exact tag, weak form, a list that contains the tag, and the wildcard: each must count as a
    // match for If-None-Match.
    const QList<QByteArray> conditions{tag, QByteArray("W/" + tag), QByteArray("\"other\", " + tag), "*"};
    for (const QByteArray &condition : conditions) {
        const CurlReply unchanged = m_curl.get(url, {QStringLiteral("-H"),
                                                     QStringLiteral("If-None-Match: ") + QString::fromLatin1(condition)});
        QCOMPARE(unchanged.status, 304);
        QVERIFY(unchanged.body.isEmpty());
        // A 304 still carries the current tag.
        QCOMPARE(unchanged.header("etag"), tag);
    }

    // New content and length must give a new tag, so the old tag now yields a full 200.
    writeFile(QStringLiteral("tagged.txt"), "second version");
    const CurlReply changed = m_curl.get(url, {QStringLiteral("-H"),
                                               QStringLiteral("If-None-Match: ") + QString::fromLatin1(tag)});
    QCOMPARE(changed.status, 200);
    QCOMPARE(changed.body, QByteArray("second version"));
    QVERIFY(changed.header("etag") != tag);
}

void tst_ServiceFiles::rangeOfAnotherVersion()
{
    writeFile(QStringLiteral("resumed.txt"), "old contents");
    const QString url = m_service.url(QStringLiteral("/resumed.txt"));
    const CurlReply old = m_curl.get(url);
    const QByteArray oldTag = old.header("etag");
    const QByteArray oldDate = old.header("last-modified");

    const auto resume = [&](const QByteArray &validator) {
        return m_curl.get(url, {QStringLiteral("-H"), QStringLiteral("Range: bytes=4-"), QStringLiteral("-H"),
                                QStringLiteral("If-Range: ") + QString::fromLatin1(validator)});
    };
    // bytes=4- of "old contents" skips "old " and leaves "contents".
    QCOMPARE(resume(oldTag).status, 206);
    QCOMPARE(resume(oldTag).body, QByteArray("contents"));
    QCOMPARE(resume(oldDate).status, 206);
    // A weak tag never satisfies If-Range, so the range is dropped and the whole file comes back
    // with 200.
    QCOMPARE(resume("W/" + oldTag).status, 200);

    // After the rewrite neither the old tag nor an unrelated one matches, so the range is ignored
    // and the new content is sent whole.
    writeFile(QStringLiteral("resumed.txt"), "new, longer contents");
    for (const QByteArray &validator : {oldTag, QByteArray("\"other\"")}) {
        const CurlReply whole = resume(validator);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, QByteArray("new, longer contents"));
    }
}

void tst_ServiceFiles::keepAlive()
{
    // Three transfers in one curl run: only the first opens a connection.
    int exitCode = -1;
    const QString url = m_service.url(QStringLiteral("/digits.txt"));
    // Each -o pairs with one URL in order, and -w prints one line per transfer; num_connects is 0
    // when a transfer reuses an open connection.
    const QByteArray out = m_curl.run({QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                       QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                                       QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                       QStringLiteral("%{http_code}:%{num_connects}\n"), url, url, url},
                                      &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(out, QByteArray("200:1\n200:0\n200:0\n"));
}

void tst_ServiceFiles::limits()
{
    // A 17 MiB body must be refused with 413.
    const CurlReply oversize = m_curl.post(m_service.url(QStringLiteral("/digits.txt")),
                                           QByteArray(17 * 1024 * 1024, 'x'), "application/octet-stream");
    QCOMPARE(oversize.status, 413);

    // A query of 10000 characters must be refused with 414.
    const CurlReply longAddress = m_curl.get(m_service.url(QStringLiteral("/digits.txt?q=") + QString(10000, QLatin1Char('a'))));
    QCOMPARE(longAddress.status, 414);

    // The service is still there for the next client.
    QCOMPARE(m_curl.get(m_service.url(QStringLiteral("/digits.txt"))).status, 200);
}

void tst_ServiceFiles::requestLog()
{
    // The Range header limits the reply to 4 bytes, so the log must report 4 response bytes, not
    // 10.
    const CurlReply reply = m_curl.get(m_service.url(QStringLiteral("/digits.txt?user=zhang&password=hunter2")),
                                       {QStringLiteral("-H"), QStringLiteral("Range: bytes=0-3")});
    QCOMPARE(reply.status, 206);
    const QByteArray text = requestLogText();
    QVERIFY(!text.contains("hunter2"));
    // The log holds one JSON object per line; requests run one after another, so the last line
    // belongs to this request.
    const QList<QByteArray> lines = text.trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(last.value(QStringLiteral("path")).toString(), QStringLiteral("/digits.txt"));
    // The secret item keeps its name and loses its value.
    QCOMPARE(last.value(QStringLiteral("query")).toString(), QStringLiteral("user=zhang&password=***"));
    QCOMPARE(last.value(QStringLiteral("status")).toInt(), 206);
    QCOMPARE(last.value(QStringLiteral("responseBytes")).toInt(), 4);
    // A GET without a body logs zero request bytes.
    QCOMPARE(last.value(QStringLiteral("requestBytes")).toInt(), 0);
    QVERIFY(QDateTime::fromString(last.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
    // No Cookie header was sent, so the entry carries no cookies key at all.
    QVERIFY(!last.contains(QStringLiteral("cookies")));
}

// Yields an empty array when the log is missing, so the callers' checks fail instead of reading
// stale data.
QByteArray tst_ServiceFiles::requestLogText()
{
    QFile log(m_root.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    return log.readAll();
}

void tst_ServiceFiles::requestLogMasksSecrets_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("cookieHeader");
    QTest::addColumn<QString>("loggedQuery");
    QTest::addColumn<QString>("loggedCookies");

    // One rule for both: a name that looks secret keeps its name, loses its value.
    QTest::newRow("plain query, no cookies") << "a=1&b=2" << "" << "a=1&b=2" << "";
    // Names are matched regardless of case (Password), tgt and token are masked too, and a bare
    // item like x is kept as it is.
    QTest::newRow("secret query items") << "user=zhang&Password=hunter2&tgt=TGT-hunter2&token=hunter2&x"
                                        << "" << "user=zhang&Password=***&tgt=***&token=***&x" << "";
    QTest::newRow("channel cookies kept") << "" << "ORBChannelID=7; ORBUserName=demo"
                                          << "" << "ORBChannelID=7; ORBUserName=demo";
    // Extra spaces around cookies are trimmed and the separator is rewritten as "; ".
    QTest::newRow("secret cookies masked, spaces trimmed")
        << "page=1" << "ORBUserName=demo;  SessionTicket=hunter2 ;pwd=hunter2;theme=dark"
        << "page=1" << "ORBUserName=demo; SessionTicket=***; pwd=***; theme=dark";
    // Only names decide masking; a value that reads "password" stays.
    QTest::newRow("value that merely looks secret") << "" << "note=password" << "" << "note=password";
}

void tst_ServiceFiles::requestLogMasksSecrets()
{
    QFETCH(QString, query);
    QFETCH(QString, cookieHeader);
    QFETCH(QString, loggedQuery);
    QFETCH(QString, loggedCookies);

    QStringList arguments;
    if (!cookieHeader.isEmpty())
        arguments << QStringLiteral("-H") << QStringLiteral("Cookie: ") + cookieHeader;
    // "?" is added only for a nonempty query, so the plain row requests /digits.txt with nothing
    // after it.
    const QString path = QStringLiteral("/digits.txt") + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
    QCOMPARE(m_curl.get(m_service.url(path), arguments).status, 200);

    const QByteArray text = requestLogText();
    QVERIFY(!text.contains("hunter2"));
    const QJsonObject last = QJsonDocument::fromJson(text.trimmed().split('\n').last()).object();
    QCOMPARE(last.value(QStringLiteral("query")).toString(), loggedQuery);
    // The cookies key must appear exactly when cookies are expected in the log.
    QCOMPARE(last.contains(QStringLiteral("cookies")), !loggedCookies.isEmpty());
    QCOMPARE(last.value(QStringLiteral("cookies")).toString(), loggedCookies);
}

// A line such as "VmHWM:   12345 kB" loses its prefix, is trimmed to "12345 kB" and its first word
// 12345 is returned.
qint64 tst_ServiceFiles::peakResidentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // No VmHWM line was found, so -1 is reported.
    return -1;
}

void tst_ServiceFiles::largeFileStreams()
{
    // 200 MB without writing 200 MB: a sparse file reads as zeros.
    constexpr qint64 size = 200LL * 1024 * 1024;
    QFile large(m_data + QStringLiteral("/large.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly));
    // Extending an empty file leaves a hole, so 200 MB costs almost no disk and reads back as
    // zeros.
    QVERIFY(large.resize(size));
    large.close();

    const QString url = m_service.url(QStringLiteral("/large.bin"));
    const CurlReply whole = m_curl.get(url, {QStringLiteral("--discard")});
    QCOMPARE(whole.status, 200);
    // The second |-separated field of the client's write-out must equal the full 209715200 bytes.
    QCOMPARE(whole.writeOut.split('|').value(1).toLongLong(), size);

    // 209715200 − 200 = 209715000, so this open range covers the last 200 bytes, ending at
    // 209715199.
    const CurlReply tail = m_curl.get(url, {QStringLiteral("-r"), QStringLiteral("209715000-")});
    QCOMPARE(tail.status, 206);
    QCOMPARE(tail.body.size(), 200);
    QCOMPARE(tail.header("content-range"), QByteArray("bytes 209715000-209715199/209715200"));

    // Answering 200 MB never held more than a few blocks of it.
    const qint64 peak = peakResidentKilobytes(m_service.pid());
    // 64 * 1024 kB is 64 MiB, under a third of the file; on failure the measured peak is printed.
    QVERIFY2(peak > 0 && peak < 64 * 1024, QByteArray::number(peak).constData());
}

void tst_ServiceFiles::busyPortFails()
{
    QProcess second;
    // A second instance on the port the shared service already holds, serving the same folder.
    second.start(ServiceProcess::program(), {QStringLiteral("--port"), QString::number(m_service.port()),
                                             QStringLiteral("--data"), m_data});
    QVERIFY(second.waitForFinished(10000));
    // Binding fails: exit code 1, nothing on stdout and a "cannot listen" message on stderr.
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QVERIFY(second.readAllStandardError().contains("cannot listen"));
}

void tst_ServiceFiles::terminates()
{
    // A separate instance started with only the data folder must answer a request and then stop
    // with 0, leaving the shared service running.
    ServiceProcess other;
    QVERIFY(other.start(m_data));
    QCOMPARE(m_curl.get(other.url(QStringLiteral("/digits.txt"))).status, 200);
    QCOMPARE(other.stop(), 0);
}

// Builds a main with a core application only, since no slot needs a GUI.
QTEST_GUILESS_MAIN(tst_ServiceFiles)
#include "tst_servicefiles.moc"
