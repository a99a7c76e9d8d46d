/*
 * Checks how CrashFilter derives a version name from the executable's path and chooses a dump
 * kind. It then crashes real programs copied into a temporary folder named as that version. Each
 * crash must end the process within 10 s and leave exactly one dump in the folder's Dump
 * subfolder, with the right name, signal, kind and module map. For normal dumps, a reporter script
 * placed beside the program must also have been started with the expected arguments, environment
 * and signal mask. Full dumps start no reporter.
 */
#include "core/CrashFilter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class tst_CrashFilter : public QObject
{
    Q_OBJECT

private slots:
    void dumpKind_data();
    void dumpKind();
    void crashWritesDumpAndStartsReporter_data();
    void crashWritesDumpAndStartsReporter();
};

void tst_CrashFilter::dumpKind_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("full");

    QTest::newRow("release") << QStringLiteral("/opt/Channels/ORBHomePage/5.2.0.100/ORB") << QStringLiteral("5.2.0.100")
                             << false;
    QTest::newRow("second number 0") << QStringLiteral("/opt/x/5.0.3.1/ORB") << QStringLiteral("5.0.3.1") << true;
    QTest::newRow("no second dot") << QStringLiteral("/opt/x/5.0/ORB") << QStringLiteral("5.0") << false;
    QTest::newRow("plain folder") << QStringLiteral("/opt/bin/ORB") << QStringLiteral("bin") << false;
    // A program in the root folder gets the version name "0".
    QTest::newRow("root") << QStringLiteral("/ORB") << QStringLiteral("0") << false;
}

void tst_CrashFilter::dumpKind()
{
    QFETCH(QString, executable);
    QFETCH(QString, version);
    QFETCH(bool, full);
    QCOMPARE(CrashFilter::versionName(executable), version);
    QCOMPARE(CrashFilter::writesFullDumps(version), full);
}

void tst_CrashFilter::crashWritesDumpAndStartsReporter_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("signal");

    const QString segv = QStringLiteral("11 SIGSEGV");
    QTest::newRow("normal dump") << "crash_helper" << "5.2.0.7" << false << "1" << segv;
    QTest::newRow("full dump") << "crash_helper" << "5.0.0.7" << true << "1" << segv;
    // The workbench itself, with its switch for a deliberate fault.
    QTest::newRow("workbench") << "ORB" << "5.3.1.20" << false << "1" << segv;
    // malloc aborts while it holds its arena lock: the reporter must still
    // start, and the process end, at once.
    QTest::newRow("workbench, corrupted heap") << "ORB" << "5.3.1.21" << false << "heap" << "6 SIGABRT";
}

void tst_CrashFilter::crashWritesDumpAndStartsReporter()
{
    QFETCH(QString, program);
    QFETCH(QString, folderName);
    QFETCH(bool, full);
    QFETCH(QString, fault);
    QFETCH(QString, signal);

    QTemporaryDir dir;
    const QString folder = dir.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    // The program is copied into a folder named after the version, so versionName yields
    // folderName for this copy.
    const QString helper = folder + QLatin1Char('/') + program;
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, helper));
    // A stand-in reporter that only notes how it was started: its
    // arguments, then the runtime folder it was given and its blocked
    // signals (read by the shell itself: it blocks every signal while it
    // starts a command).
    const QString reporter = folder + QStringLiteral("/ORBCrash");
    {
        QFile script(reporter);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes to reporter.tmp and only then renames it to reporter.txt, so once the
        // test sees reporter.txt it holds the whole output.
        script.write("#!/bin/sh\nout=\"$(dirname \"$0\")\"\n"
                     "{ printf '%s\\n' \"$@\"; printf '%s\\n' \"$ORB_RUNTIME_DIR\"; while read -r line; do case $line in SigBlk*) echo \"$line\";; esac; done < /proc/$$/status; }"
                     " > \"$out/reporter.tmp\"\n"
                     "mv \"$out/reporter.tmp\" \"$out/reporter.txt\"\n");
    }
    // The owner execute bit lets the crash handling start the script.
    QVERIFY(QFile::setPermissions(reporter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess crashing;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORB_FAULT_ON_START"), fault);
    // The runtime folder given here must reappear in the reporter's output, which shows the
    // reporter received it through the environment.
    environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("ORB_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
    crashing.setProcessEnvironment(environment);
    QElapsedTimer elapsed;
    elapsed.start();
    crashing.start(helper, QStringList());
    QVERIFY(crashing.waitForFinished(30000));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    // Waiting up to 30 s but demanding under 10 s turns a hang in the crash handling into a clear
    // failure message.
    QVERIFY2(elapsed.elapsed() < 10000, "the crash handling hung");

    const QStringList dumps = QDir(folder + QStringLiteral("/Dump")).entryList(QDir::Files);
    QCOMPARE(dumps.size(), 1);
    // Expected name pattern: CN_, the host name, _ORB_, the version folder, then a date and time.
    // Both inserted parts are escaped because a dot is a regex wildcard.
    const QRegularExpression name(QStringLiteral("^CN_%1_ORB_%2_\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.dmp$")
                                      .arg(QRegularExpression::escape(QHostInfo::localHostName()),
                                           QRegularExpression::escape(folderName)));
    QVERIFY2(name.match(dumps.first()).hasMatch(), qPrintable(dumps.first()));
    const QString dumpPath = folder + QStringLiteral("/Dump/") + dumps.first();
    QFile dump(dumpPath);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(dump.readAll());
    QVERIFY2(content.contains(QStringLiteral("signal: ") + signal), qPrintable(content.left(200)));
    QVERIFY(content.contains(full ? QStringLiteral("kind: full") : QStringLiteral("kind: normal")));
    QVERIFY(content.contains(QStringLiteral("modules:")));
    // The dump must name the copied program's path in its module list.
    QVERIFY(content.contains(helper)); // the module map names the program

    const QString noted = folder + QStringLiteral("/reporter.txt");
    if (full) {
        // With a full dump the reporter must not have been started.
        QVERIFY(!QFile::exists(noted));
        return;
    }
    // The reporter may still be running after the crashed process is gone, so its file is awaited
    // for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(noted), 10000);
    QFile arguments(noted);
    QVERIFY(arguments.open(QIODevice::ReadOnly));
    // /exename names ORB in the version folder even when the crashed program was crash_helper. An
    // all-zero SigBlk line means the reporter started with no signals blocked, even though the
    // crash handling ran inside a signal.
    QCOMPARE(QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("/title:ORB工作台"), QStringLiteral("/exename:") + folder + QStringLiteral("/ORB"),
                          QStringLiteral("/dumpfile:") + dumpPath, dir.filePath(QStringLiteral("runtime")),
                          QStringLiteral("SigBlk:\t0000000000000000")}));
}

QTEST_GUILESS_MAIN(tst_CrashFilter)
#include "tst_crashfilter.moc"
