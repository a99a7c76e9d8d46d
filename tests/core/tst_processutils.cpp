#include "CoreTestEnvironment.h"
#include "PeerProcess.h"

#include "core/ORBCpuUsageSampler.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBSystemVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <unistd.h>

class tst_ProcessUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchesByMappedName_data();
    void searchesByMappedName();
    void killsOnlyTheNamedProcesses();
    void neverFindsOrKillsTheCaller();
    void shellOpenStartsAnExecutableDetached();
    void readsMemoryAndSystemFigures();

private:
    // A copy of the peer program under another name, as a process of that
    // name; the stem is unique to this run, so no other program on the
    // machine can match.
    std::unique_ptr<PeerProcess> startCopy(const QString &fileName, const QStringList &arguments = QStringList());
    QString stem() const { return QStringLiteral("Qzorb%1").arg(::getpid()); }

    CoreTestEnvironment m_environment;
};

void tst_ProcessUtils::initTestCase()
{
    QVERIFY(m_environment.setUp());
}

std::unique_ptr<PeerProcess> tst_ProcessUtils::startCopy(const QString &fileName, const QStringList &arguments)
{
    const QString path = m_environment.filePath(fileName);
    if (!QFile::exists(path) && !QFile::copy(PeerProcess::programPath(), path))
        return nullptr;
    auto peer = std::make_unique<PeerProcess>(arguments, path);
    return peer->waitReady() ? std::move(peer) : nullptr;
}

void tst_ProcessUtils::searchesByMappedName_data()
{
    QTest::addColumn<QString>("runningName");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("sameName");

    // %1 is the stem, %2 the stem in lower case.
    QTest::newRow("name inside a longer one") << "My%1.exe.bak" << true << false;
    QTest::newRow("exactly the mapped name") << "%1" << true << true;
    QTest::newRow("other case") << "%2" << false << true;
    QTest::newRow("with the suffix kept") << "%1.exe" << true << false;
}

void tst_ProcessUtils::searchesByMappedName()
{
    QFETCH(QString, runningName);
    QFETCH(bool, exists);
    QFETCH(bool, sameName);

    const QString searched = stem() + QStringLiteral(".exe");
    QVERIFY(!ProcessExists(searched));
    QCOMPARE(ProcessIdByName(searched), qint64(0));

    std::unique_ptr<PeerProcess> peer =
        startCopy(runningName.replace(QStringLiteral("%1"), stem()).replace(QStringLiteral("%2"), stem().toLower()));
    QVERIFY(peer);
    QCOMPARE(ProcessExists(searched), exists);
    QCOMPARE(ProcessIdByName(searched), sameName ? peer->pid() : qint64(0));
}

void tst_ProcessUtils::killsOnlyTheNamedProcesses()
{
    std::unique_ptr<PeerProcess> lower = startCopy(stem().toLower());
    std::unique_ptr<PeerProcess> longer = startCopy(QStringLiteral("My%1.exe.bak").arg(stem()));
    QVERIFY(lower && longer);

    QVERIFY(KillProcessesByName(stem() + QStringLiteral(".exe")));
    QTRY_COMPARE(ProcessIdByName(stem() + QStringLiteral(".EXE")), qint64(0));
    QVERIFY(ProcessExists(stem()));
    QVERIFY(!KillProcessesByName(stem() + QStringLiteral(".exe")));
}

void tst_ProcessUtils::neverFindsOrKillsTheCaller()
{
    // Asked by the caller's own name, which must be unique on the machine:
    // the test runs again as a copy of itself under such a name.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (qEnvironmentVariableIsSet("ORB_TEST_AS_COPY")) {
        QVERIFY(!ProcessExists(self + QStringLiteral(".exe")));
        QCOMPARE(ProcessIdByName(self), qint64(0));
        QVERIFY(!KillProcessesByName(self + QStringLiteral(".exe")));
        return;
    }
    const QString copy = m_environment.filePath(stem() + QStringLiteral("Self"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORB_TEST_AS_COPY"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(copy, {QStringLiteral("neverFindsOrKillsTheCaller")});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
}

void tst_ProcessUtils::shellOpenStartsAnExecutableDetached()
{
    const QString name = stem() + QStringLiteral("Started");
    QVERIFY(QFile::copy(PeerProcess::programPath(), m_environment.filePath(name)));
    const QString mutex = QStringLiteral("%1-{B1E0}").arg(name);
    // Written as the maker's programs write it; the parameters reach the
    // program as they are, with no shell in between.
    const QString specified = QString(m_environment.filePath(name)).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral(".exe");
    QVERIFY(ShellOpen(specified, QStringLiteral("--mutex \"%1\" --property ';touch x'").arg(mutex)));
    QTRY_VERIFY(ORBMutexUtils::mutexExists(mutex));
    QVERIFY(KillProcessesByName(name + QStringLiteral(".exe")));
    QTRY_VERIFY(!ORBMutexUtils::mutexExists(mutex));
    QVERIFY(!QFile::exists(QStringLiteral("x")));
}

void tst_ProcessUtils::readsMemoryAndSystemFigures()
{
    std::unique_ptr<PeerProcess> peer = startCopy(stem() + QStringLiteral("Figures"));
    QVERIFY(peer);
    QVERIFY(ProcessPrivateBytes(peer->pid()) > 0);
    QCOMPARE(ProcessPrivateBytes(0), qint64(-1));
    TrimWorkingSet();

    ORBCpuUsageSampler sampler(peer->pid());
    const double usage = sampler.usage();
    QVERIFY(usage >= 0 && usage <= 100);
    peer->kill();
    QCOMPARE(ORBCpuUsageSampler(peer->pid()).usage(), -1.0);

    QVERIFY(!ORBSystemVersion::cached().filled);
    ORBSystemVersion::read();
    QVERIFY(ORBSystemVersion::cached().filled);
    QVERIFY(ORBSystemVersion::cached().major > 0);
    QCOMPARE(Is64BitSystem(), sizeof(void *) == 8);
    QVERIFY(EnableDebugPrivilege());
}

QTEST_GUILESS_MAIN(tst_ProcessUtils)
#include "tst_processutils.moc"
