/*
 * Tests the trace switches kept under the Debug registry root. The TraceLog switch decides whether
 * a helper program prints trace lines to standard error; TraceLevel decides which lines
 * ORBFileTrace writes to log files. The registry is redirected into a temporary folder, and before
 * each test the current user's Software tree is cleared and the log folder recreated, so every
 * test starts with no settings and no log files. start() must be called after the level is set,
 * since the tests check the level it reports.
 */
#include "core/ORBFileTrace.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class tst_TraceLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void debugTraceFollowsSwitch_data();
    void debugTraceFollowsSwitch();
    void noDebugKeyWritesNothing();
    void fileLinesFollowLevel();
    void longMessageIsCut();
    void withoutLogFolderNothingIsWritten();

private:
    QStringList logFiles() const;
    QStringList lines() const;

    QTemporaryDir m_dir;
    QString m_logFolder;
};

void tst_TraceLog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any registry use, so settings live in the temporary folder.
    qputenv("ORB_REGISTRY_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("registry"))));
    m_logFolder = m_dir.filePath(QStringLiteral("log"));
}

void tst_TraceLog::init()
{
    RegistryStore::forHive(RegistryHive::CurrentUser).deleteTree(QStringLiteral("Software"));
    // The folder is emptied and recreated, so lines() sees only this test's files.
    QDir(m_logFolder).removeRecursively();
    QVERIFY(QDir().mkpath(m_logFolder));
}

void tst_TraceLog::cleanupTestCase()
{
    // The temporary folder is kept when the last test failed, leaving its files to inspect.
    m_dir.setAutoRemove(!QTest::currentTestFailed());
}

QStringList tst_TraceLog::logFiles() const
{
    return QDir(m_logFolder).entryList(QDir::Files);
}

QStringList tst_TraceLog::lines() const
{
    QStringList result;
    // Lines of every log file are joined; empty lines are dropped.
    for (const QString &name : logFiles()) {
        QFile file(QDir(m_logFolder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result += QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return result;
}

void tst_TraceLog::debugTraceFollowsSwitch_data()
{
    QTest::addColumn<QVariant>("traceLog");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QStringList hello{QStringLiteral("hello 世界")};
    QTest::newRow("switch missing") << QVariant() << hello << QString();
    // Only a true switch prints; a missing or false one prints nothing.
    QTest::newRow("switch false") << QVariant(false) << hello << QString();
    QTest::newRow("switch true") << QVariant(true) << hello << QStringLiteral("**********ORBTraceLog hello 世界");
    // The expected text shows the value printed in QVariant's debug form.
    QTest::newRow("with a value") << QVariant(true) << QStringList{QStringLiteral("count"), QStringLiteral("5")}
                                  << QStringLiteral("**********ORBTraceLog count QVariant(int, 5)");
}

void tst_TraceLog::debugTraceFollowsSwitch()
{
    QFETCH(QVariant, traceLog);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    // The missing row writes nothing, and init has already cleared the tree.
    if (traceLog.isValid())
        RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::TraceLogValue, traceLog);

    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    // A separate process reads the switch fresh; its standard error is what gets compared.
    helper.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tracelog_helper"), arguments);
    QVERIFY(helper.waitForFinished(10000));
    const QString printed = QString::fromUtf8(helper.readAllStandardError()).trimmed();
    QCOMPARE(printed, expected);
}

void tst_TraceLog::noDebugKeyWritesNothing()
{
    RegistryStore &hive = RegistryStore::forHive(RegistryHive::CurrentUser);
    const QString debugKey = RegistryPath::parse(ORBRegistryRoots::Debug)->key;
    QVERIFY(!hive.keyExists(debugKey));

    ORBFileTrace::instance().start(m_logFolder);
    // With no Debug key the level is -1, so even level 0 lines are dropped.
    QCOMPARE(ORBFileTrace::instance().level(), -1);
    ORB_FILE_TRACE(0, "must not appear %d", 1);

    QVERIFY(logFiles().isEmpty());
    // start creates the Debug key but writes no values into it.
    QVERIFY(hive.keyExists(debugKey));
    QVERIFY(hive.values(debugKey).isEmpty());
}

void tst_TraceLog::fileLinesFollowLevel()
{
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::TraceLevelValue, 3);
    ORBFileTrace::instance().start(m_logFolder);
    QCOMPARE(ORBFileTrace::instance().level(), 3);
    // The log file is named with fourteen digits and ".log".
    QVERIFY(QFileInfo(ORBFileTrace::instance().fileName())
                .fileName()
                .contains(QRegularExpression(QStringLiteral("^\\d{14}\\.log$"))));

    ORBFileTrace::instance().write(0, "socket.cpp", 42, "connect %s:%d", "127.0.0.1", 80);
    ORBFileTrace::instance().write(3, nullptr, 7, "level three");
    // Level 4 is above the set level 3, so only the first two writes reach the file.
    ORBFileTrace::instance().write(4, "socket.cpp", 9, "too detailed");

    const QStringList written = lines();
    QCOMPARE(written.size(), 2);
    // The line holds the time with milliseconds, the level, the file, the line number in "( )" and
    // the formatted message.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d 0 socket\\.cpp\\( 42 \\) "
                                               "connect 127\\.0\\.0\\.1:80$"))
                 .match(written.at(0))
                 .hasMatch(),
             qPrintable(written.at(0)));
    // A null file name is written as "NULL".
    QVERIFY2(written.at(1).endsWith(QStringLiteral(" 3 NULL( 7 ) level three")), qPrintable(written.at(1)));
}

void tst_TraceLog::longMessageIsCut()
{
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::TraceLevelValue, 0);
    ORBFileTrace::instance().start(m_logFolder);

    const QByteArray message(3000, 'x');
    ORBFileTrace::instance().write(0, "f.cpp", 1, "%s", message.constData());

    const QStringList written = lines();
    QCOMPARE(written.size(), 1);
    const QString prefix = QStringLiteral("f.cpp( 1 ) ");
    const int start = written.first().indexOf(prefix) + prefix.size();
    // A 3000-character message is cut to 1023 characters after the prefix.
    QCOMPARE(written.first().size() - start, 1023);
}

void tst_TraceLog::withoutLogFolderNothingIsWritten()
{
    RegistrySettings(ORBRegistryRoots::Debug).setValue(ORBRegistryRoots::TraceLevelValue, 5);
    QVERIFY(QDir(m_logFolder).removeRecursively());
    ORBFileTrace::instance().start(m_logFolder);
    // With the log folder missing, start opens no file and does not create the folder, so traces
    // go nowhere.
    QVERIFY(ORBFileTrace::instance().fileName().isEmpty());
    ORB_FILE_TRACE(0, "goes nowhere");
    QVERIFY(!QDir(m_logFolder).exists());
}

QTEST_GUILESS_MAIN(tst_TraceLog)
#include "tst_tracelog.moc"
