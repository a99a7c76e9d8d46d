/*
 * Checks the performance collection thread against the cpu_burner helper, and checks the
 * consumed-time severity words. Each flagged row writes an ini of limits for cpu_burner.exe and
 * for a process that is not running. It then runs one collection through runCheck and compares the
 * usage records it added, one per exceeded limit, RAM before CPU. severity and traceLine are
 * compared at the 500 and 1000 millisecond boundaries.
 */
#include "../core/CoreTestEnvironment.h"
#include "account/ORBConsumedTime.h"
#include "account/ORBPerformanceCollectThread.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// The performance check against a real process that burns a processor, and
// the scope timer's severity words.
class tst_Performance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flagsProcessesOverTheirLimits_data();
    void flagsProcessesOverTheirLimits();
    void noConfigurationNoCheck();
    void severity_data();
    void severity();

private:
    QVector<QJsonObject> runCheck(const QString &config);

    CoreTestEnvironment m_env;
    QProcess m_burner;
};

void tst_Performance::initTestCase()
{
    QVERIFY(m_env.setUp());
    m_burner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/cpu_burner"), QStringList());
    // The burner prints its line only after filling its memory, so the limits see a loaded
    // process.
    QVERIFY(m_burner.waitForReadyRead(10000));
}

void tst_Performance::cleanupTestCase()
{
    m_burner.kill();
    m_burner.waitForFinished();
}

// Returns only the records this run added, or nothing when the thread does not finish within ten
// seconds.
QVector<QJsonObject> tst_Performance::runCheck(const QString &config)
{
    const int before = m_env.usageRecords().size();
    auto *thread = new ORBPerformanceCollectThread(nullptr, config);
    QSignalSpy finished(thread, &QThread::finished);
    // The spy was connected first, so it sees finished before the thread object is scheduled for
    // deletion.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!finished.wait(10000))
        return {};
    return m_env.usageRecords().mid(before);
}

void tst_Performance::flagsProcessesOverTheirLimits_data()
{
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("ram");
    QTest::addColumn<QStringList>("flagged");
    // One burning processor is 100 / processors percent of all of them.
    QTest::newRow("over both") << QStringLiteral("5") << QStringLiteral("0")
                               << QStringList{QStringLiteral("RAM:"), QStringLiteral("CPUUsage:")};
    // A CPU limit of 101 cannot be exceeded, as usage is a percentage of all processors.
    QTest::newRow("under both") << QStringLiteral("101") << QStringLiteral("10000000") << QStringList();
    // An empty text leaves that key out of the ini entirely.
    QTest::newRow("CPU only") << QStringLiteral("5") << QString() << QStringList{QStringLiteral("CPUUsage:")};
    QTest::newRow("RAM only") << QString() << QStringLiteral("1024") << QStringList{QStringLiteral("RAM:")};
}

void tst_Performance::flagsProcessesOverTheirLimits()
{
    QFETCH(QString, cpu);
    QFETCH(QString, ram);
    QFETCH(QStringList, flagged);
    const QString config = m_env.filePath(QStringLiteral("performancecollection.ini"));
    // Removed first so that keys from the previous row do not linger.
    QFile::remove(config);
    {
        QSettings ini(config, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("cpu_burner.exe"));
        if (!cpu.isEmpty())
            ini.setValue(QStringLiteral("CPU"), cpu);
        if (!ram.isEmpty())
            ini.setValue(QStringLiteral("RAM"), ram);
        ini.endGroup();
        // Zero limits for a process that is not running must produce no record.
        ini.setValue(QStringLiteral("NotRunning.exe/CPU"), 0);
        ini.setValue(QStringLiteral("NotRunning.exe/RAM"), 0);
    }
    const QVector<QJsonObject> records = runCheck(config);
    QCOMPARE(records.size(), flagged.size());
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject &record = records.at(i);
        QCOMPARE(record.value(QStringLiteral("funcName")).toString(), QStringLiteral("性能收集"));
        QCOMPARE(record.value(QStringLiteral("remarks")).toString(), QStringLiteral("性能异常"));
        const QString detail = record.value(QStringLiteral("funcData")).toString();
        QVERIFY2(detail.startsWith(QStringLiteral("ProcessName:cpu_burner.exe;") + flagged.at(i)), qPrintable(detail));
        if (flagged.at(i) == QLatin1String("CPUUsage:")) {
            QVERIFY(detail.endsWith(QStringLiteral(";CPUCoreNum:%1").arg(QThread::idealThreadCount())));
            // Takes the value after the colon in the second semicolon-separated field, so
            // "ProcessName:cpu_burner.exe;CPUUsage:37.5;CPUCoreNum:4" gives 37.5.
            const double usage = detail.section(QLatin1Char(';'), 1, 1).section(QLatin1Char(':'), 1).toDouble();
            // The threshold is half of one processor's share: with 8 processors the usage must
            // exceed 100 / 8 / 2 = 6.25.
            QVERIFY2(usage > 100.0 / QThread::idealThreadCount() / 2, qPrintable(detail));
        }
    }
}

void tst_Performance::noConfigurationNoCheck()
{
    // Without a configuration file the thread records nothing.
    QVERIFY(runCheck(m_env.filePath(QStringLiteral("missing.ini"))).isEmpty());
}

void tst_Performance::severity_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("word");
    // 500 is still normal, anything above it up to and including 1000 is warning, and anything
    // above that is warning!.
    QTest::newRow("500") << 500.0 << QStringLiteral("normal");
    QTest::newRow("500.5") << 500.5 << QStringLiteral("warning");
    QTest::newRow("1000") << 1000.0 << QStringLiteral("warning");
    QTest::newRow("1000.25") << 1000.25 << QStringLiteral("warning!");
}

void tst_Performance::severity()
{
    QFETCH(double, ms);
    QFETCH(QString, word);
    QCOMPARE(ORBConsumedTime::severity(ms), word);
    // The trace line embeds the word and the milliseconds as QString::number prints them, so 500.5
    // appears as 500.5.
    QCOMPARE(ORBConsumedTime::traceLine(QStringLiteral("初始化"), ms),
             QStringLiteral("******[%1]初始化  time[%2ms]").arg(word, QString::number(ms)));
}

// QTEST_GUILESS_MAIN runs without a widget application.
QTEST_GUILESS_MAIN(tst_Performance)
#include "tst_performance.moc"
