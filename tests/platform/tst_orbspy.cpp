/*
 * Runs the orb-spy program from the test binary's folder against peer processes started through
 * PeerProcess, and checks what it prints, its exit code and what each peer logs as received. Each
 * test starts its peers and waits until they report ready, then passes a peer window handle to
 * orb-spy as the second argument, written as zero-padded hex. initTestCase must run first, because
 * it sets ORB_RUNTIME_DIR in this process before any child is started. The expected exit codes are
 * 0 for success, 1 for a missing match or a killed peer, 2 for a hung peer and 3 for bad
 * arguments.
 */
#include "PeerProcess.h"

#include "platform/LocalCodePage.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Splits on single spaces and drops empty pieces, so "send 2029 0x10 -4" becomes four arguments;
// no argument built this way can contain a space.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
} // namespace

// The window inspector run as support would run it, against real peers.
class tst_OrbSpy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listsAndFindsWindows();
    void talksToAWindow_data();
    void talksToAWindow();
    void failsWhenTheWindowIsGoneOrSilent_data();
    void failsWhenTheWindowIsGoneOrSilent();

private:
    // exitCode stays -1 when orb-spy did not finish within 30 s or did not exit normally, so such
    // a run fails every exit-code comparison below.
    struct Run
    {
        int exitCode = -1;
        QString output;
    };
    static Run spy(const QStringList &arguments);
    // Pads to at least 16 hex digits after "0x", so 0x2a prints as "0x000000000000002a"; the list
    // and find output is compared against this exact spelling.
    static QString hex(WindowHandle window) { return QStringLiteral("0x%1").arg(window, 16, 16, QLatin1Char('0')); }

    // Removed when the test object is destroyed, so it outlives every peer and orb-spy run.
    QTemporaryDir m_runtime;
};

void tst_OrbSpy::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("ORB_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

tst_OrbSpy::Run tst_OrbSpy::spy(const QStringList &arguments)
{
    // Only stdout is read and decoded as UTF-8; stderr is never read, so it plays no part in any
    // comparison.
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-spy"), arguments);
    Run run;
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

void tst_OrbSpy::listsAndFindsWindows()
{
    // Two windows with property ORB_SPY_A, expected as "hidden", and one widget with ORB_SPY_B,
    // expected as "visible".
    PeerProcess hidden({QStringLiteral("--windows"), QStringLiteral("2"), QStringLiteral("--property"),
                        QStringLiteral("ORB_SPY_A")});
    QVERIFY(hidden.waitReady());
    PeerProcess shown({QStringLiteral("--widget"), QStringLiteral("--property"), QStringLiteral("ORB_SPY_B")});
    QVERIFY(shown.waitReady());

    const Run list = spy({QStringLiteral("list")});
    QCOMPARE(list.exitCode, 0);
    // %1 occurs twice, so the first arg() fills the handle at both places, the pid then fills %2,
    // and the last call fills %3 and %4.
    const QString pattern = QStringLiteral("%1 %2 orb-test-peer %3 %4=%1\n");
    const QString expected = pattern.arg(hex(hidden.windows().at(0))).arg(hidden.pid()).arg(QStringLiteral("hidden"), QStringLiteral("ORB_SPY_A"))
                             + pattern.arg(hex(hidden.windows().at(1))).arg(hidden.pid()).arg(QStringLiteral("hidden"), QStringLiteral("ORB_SPY_A"))
                             + pattern.arg(hex(shown.windows().at(0))).arg(shown.pid()).arg(QStringLiteral("visible"), QStringLiteral("ORB_SPY_B"));
    // endsWith lets the listing start with any other lines, but these three must come last and in
    // this order: the hidden peer's windows first, then the shown one.
    QVERIFY2(list.output.endsWith(expected), qPrintable(list.output));

    const Run found = spy({QStringLiteral("find"), QStringLiteral("ORB_SPY_A")});
    QCOMPARE(found.exitCode, 0);
    // find prints each matching handle on its own line, here both windows of the first peer in the
    // order windows() gives them.
    QCOMPARE(found.output, hex(hidden.windows().at(0)) + QLatin1Char('\n') + hex(hidden.windows().at(1)) + QLatin1Char('\n'));
    QCOMPARE(spy({QStringLiteral("find"), QStringLiteral("ORB_SPY_NONE")}).exitCode, 1);
}

void tst_OrbSpy::talksToAWindow_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the handle
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("received");

    // post prints nothing. The peer logs "message <number> <wParam> <lParam>" in decimal, with 0
    // for an omitted pair; 0x10 in the send row is logged as 16. Giving only wParam is an error
    // (see "missing lParam").
    QTest::newRow("post") << words("post 2054") << "" << "message 2054 0 0";
    QTest::newRow("send") << words("send 2029 0x10 -4") << "28\n" << "message 2029 16 -4";
    QTest::newRow("send with time-out") << words("send 5 1 2 --timeout 3000") << "4\n"
                                        << "message 5 1 2";
    // The text is encoded in the local code page and a terminating zero byte is appended. The
    // expected print is that byte count and the peer logs the same bytes as hex.
    const QByteArray gbk = LocalCodePage::fromUnicode(QStringLiteral("登录")) + '\0';
    QTest::newRow("copy-data GBK") << words("copydata 0 登录 --gbk")
                                   << QString::number(gbk.size()) + QLatin1Char('\n')
                                   << QStringLiteral("copydata 0 ") + QString::fromLatin1(gbk.toHex());
    // "OpenApp|x" is 9 bytes plus the zero byte, 10 in all, which gives the 20 hex digits. In both
    // copy-data rows the printed number equals the first number plus the byte count: 1004 + 10 =
    // 1014, and 0 + gbk.size().
    QTest::newRow("copy-data UTF-8") << words("copydata 1004 OpenApp|x") << "1014\n"
                                     << "copydata 1004 4f70656e4170707c7800";
}

void tst_OrbSpy::talksToAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QFETCH(QString, received);
    PeerProcess peer({QStringLiteral("--windows"), QStringLiteral("1")});
    QVERIFY(peer.waitReady());
    // The handle goes right after the command word, as in "send 0x… 2029 0x10 -4".
    arguments.insert(1, hex(peer.windows().first()));
    const Run run = spy(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, printed);
    // Polls, because the peer may log after orb-spy has already exited. Exactly one line must
    // arrive.
    QTRY_COMPARE(peer.lines(), QStringList{received});
}

void tst_OrbSpy::failsWhenTheWindowIsGoneOrSilent_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<bool>("killPeer");
    QTest::addColumn<QStringList>("arguments"); // after the handle
    QTest::addColumn<int>("exitCode");

    // A hung peer is expected to give 2 without a --timeout as well. That only holds if orb-spy's
    // own wait ends well before spy()'s 30 s limit; past it the code would read as -1.
    const QStringList normal = words("--windows 1");
    const QStringList hung = words("--windows 1 --hang");
    QTest::newRow("send to a killed peer") << normal << true << words("send 1") << 1;
    QTest::newRow("post to a killed peer") << normal << true << words("post 1") << 1;
    QTest::newRow("copy-data to a killed peer") << normal << true << words("copydata 0 x") << 1;
    QTest::newRow("send to a hung peer") << hung << false << words("send 1 --timeout 300") << 2;
    QTest::newRow("copy-data to a hung peer") << hung << false << words("copydata 0 x") << 2;
    // These argument errors give 3 even though the peer is healthy.
    QTest::newRow("bad message number") << normal << false << words("send x") << 3;
    QTest::newRow("missing lParam") << normal << false << words("post 1 2") << 3;
}

void tst_OrbSpy::failsWhenTheWindowIsGoneOrSilent()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(bool, killPeer);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    PeerProcess peer(peerArguments);
    QVERIFY(peer.waitReady());
    // The handle is still taken from the peer after the kill, so orb-spy is aimed at the dead
    // peer's former window.
    if (killPeer)
        peer.kill();
    arguments.insert(1, hex(peer.windows().first()));
    QCOMPARE(spy(arguments).exitCode, exitCode);
}

QTEST_GUILESS_MAIN(tst_OrbSpy)
#include "tst_orbspy.moc"
