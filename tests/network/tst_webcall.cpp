/*
 * Runs the orb-webcall program, built next to the test, as a child process against a loopback HTTP
 * peer. It checks the program's exit status, standard output and standard error, and the bytes of
 * the request the peer received. Each row of calls_data sets the peer's canned reply before the
 * run, so one peer serves all rows in turn. withoutNetwork wraps the program in unshare so it runs
 * in an empty network namespace. initTestCase must pass first, because every test relies on the
 * prepared environment and on the peer already listening.
 */
#include "LoopbackHttpPeer.h"
#include "NetworkTestEnvironment.h"

#include "network/CWebService.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// orb-webcall, the client on the command line: what it sends, what it
// prints and its exit status, which is the client's error code.
class tst_WebCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void calls_data();
    void calls();
    void withoutNetwork();

private:
    // What one run of the program left behind. exitCode stays -1 when the program ran past the
    // wait or did not exit normally, so a crash never matches a real exit code.
    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Starts the tool, or, given a wrapper, starts the wrapper with --net followed by the tool and
    // its arguments. It waits up to 30 seconds and reads output only after the process has
    // finished.
    Result run(const QStringList &arguments, const QString &wrapper = QString()) const;

    NetworkTestEnvironment m_environment;
    LoopbackHttpPeer m_peer;
};

void tst_WebCall::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_peer.isListening());
}

tst_WebCall::Result tst_WebCall::run(const QStringList &arguments, const QString &wrapper) const
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/orb-webcall");
    QProcess process;
    if (wrapper.isEmpty())
        process.start(tool, arguments);
    else
        process.start(wrapper, QStringList{QStringLiteral("--net"), tool} + arguments);
    Result result;
    // A run still going after 30 seconds returns the default Result, with exitCode -1 and no
    // output read.
    if (!process.waitForFinished(30000))
        return result;
    // A crash counts as -1 instead of whatever exitCode() reports for an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void tst_WebCall::calls_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("requestStart");
    QTest::addColumn<QByteArray>("requestPart");
    QTest::addColumn<QByteArray>("printed");

    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m_peer.port());
    const QByteArray ok = LoopbackHttpPeer::response("HTTP/1.1 200 OK", "Content-Type: text/plain; charset=utf-8\r\n",
                                                     QStringLiteral("好 ok").toUtf8());
    const QByteArray xml = LoopbackHttpPeer::response(
        "HTTP/1.1 200 OK", "Content-Type: text/xml; charset=utf-8\r\n",
        "<?xml version=\"1.0\"?><r><MResult>7</MResult><Other>x</Other></r>");

    // Without a switch the program sends a GET and joins the name=value arguments into the query,
    // here /api/item?id=42. requestPart is empty, and every byte array contains an empty one, so
    // that check always passes.
    QTest::newRow("get by default") << QStringList{base + QStringLiteral("/api/item"), QStringLiteral("id=42")} << ok
                                    << 0 << QByteArray("GET /api/item?id=42 HTTP/1.1\r\n") << QByteArray()
                                    << QStringLiteral("好 ok").toUtf8();
    // Only the first = splits a pair, so b=x=y goes out as name b with value x=y, in the form body
    // after the blank line.
    QTest::newRow("form post") << QStringList{QStringLiteral("--post"), base + QStringLiteral("/api/form"),
                                              QStringLiteral("a=1"), QStringLiteral("b=x=y")}
                               << ok << 0 << QByteArray("POST /api/form HTTP/1.1\r\n")
                               << QByteArray("\r\n\r\na=1&b=x=y") << QStringLiteral("好 ok").toUtf8();
    // With --soap12 the URL and the method name are separate arguments. group/b=2 nests b inside a
    // group element, and each --value prints the named element's text on its own line, in the
    // order asked for.
    QTest::newRow("soap 1.2 with the method apart and values asked for")
        << QStringList{QStringLiteral("--soap12"), QStringLiteral("--value"), QStringLiteral("MResult"),
                       QStringLiteral("--value"), QStringLiteral("Other"), base + QStringLiteral("/Svc.asmx"),
                       QStringLiteral("M"), QStringLiteral("a=1"), QStringLiteral("group/b=2")}
        << xml << 0 << QByteArray("POST /Svc.asmx HTTP/1.1\r\n")
        << QByteArray("<M xmlns=\"http://tempuri.org/\">\n            <a>1</a>\n            <group>\n"
                      "                <b>2</b>")
        << QByteArray("7\nx\n");
    // --raw prints the whole reply, status line and headers included, so printed is the full
    // canned response. With the method in the URL, the POST goes to /Svc.asmx and the method name
    // appears in SOAPAction.
    QTest::newRow("soap 1.1 raw") << QStringList{QStringLiteral("--soap11"), QStringLiteral("--raw"),
                                                 base + QStringLiteral("/Svc.asmx/M")}
                                  << ok << 0 << QByteArray("POST /Svc.asmx HTTP/1.1\r\n")
                                  << QByteArray("SOAPAction: \"http://tempuri.org/M\"\r\n") << ok;
    // On a failing status the body is still printed, while the exit code becomes the client's
    // error code.
    QTest::newRow("404 exits with 4")
        << QStringList{base + QStringLiteral("/missing")}
        << LoopbackHttpPeer::response("HTTP/1.1 404 Not Found", "Content-Length: 4\r\n", "gone") << 4
        << QByteArray("GET /missing HTTP/1.1\r\n") << QByteArray() << QByteArray("gone");
    // These rows fail before any request is made, so requestStart is empty, calls skips the peer
    // checks, and no reply is needed.
    QTest::newRow("https exits with 3") << QStringList{QStringLiteral("https://127.0.0.1/a")} << QByteArray() << 3
                                        << QByteArray() << QByteArray() << QByteArray();
    // An unknown switch and a missing URL share exit status 64.
    QTest::newRow("unknown switch") << QStringList{QStringLiteral("--put"), base + QStringLiteral("/a")}
                                    << QByteArray() << 64 << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("no URL") << QStringList{} << QByteArray() << 64 << QByteArray() << QByteArray() << QByteArray();
}

void tst_WebCall::calls()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, response);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, requestStart);
    QFETCH(QByteArray, requestPart);
    QFETCH(QByteArray, printed);

    // The reply is set before run so the peer answers this row's request with it.
    LoopbackHttpPeer::Reply reply;
    reply.pieces = {response};
    m_peer.setReply(reply);

    const Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, printed);
    // Standard error carries text on every failure and stays empty on success.
    QCOMPARE(result.err.isEmpty(), exitCode == 0);
    // Rows that fail before connecting leave nothing at the peer to check.
    if (!requestStart.isEmpty()) {
        const QByteArray request = m_peer.request();
        // On a mismatch, the request actually received is printed as the failure message.
        QVERIFY2(request.startsWith(requestStart), request.constData());
        QVERIFY2(request.contains(requestPart), request.constData());
    }
}

void tst_WebCall::withoutNetwork()
{
    // A network namespace of its own has only a loopback device, and that
    // one down.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // Running unshare once also checks that this user may create a network namespace at all;
    // without that the test is skipped, not failed.
    if (unshare.isEmpty() || QProcess::execute(unshare, {QStringLiteral("--net"), QStringLiteral("true")}) != 0)
        QSKIP("cannot make a network namespace here (unshare --net)");

    // With no network device up, a host off loopback gives the NoNetwork error code as the exit
    // status.
    QCOMPARE(run({QStringLiteral("http://192.0.2.1/a")}, unshare).exitCode, int(CWebService::NoNetwork));
    // Loopback needs no network: the client goes on and fails to connect.
    QCOMPARE(run({QStringLiteral("http://127.0.0.1:9/a")}, unshare).exitCode, int(CWebService::ConnectFailed));
}

QTEST_GUILESS_MAIN(tst_WebCall)
#include "tst_webcall.moc"
