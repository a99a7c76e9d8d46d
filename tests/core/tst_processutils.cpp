/*
 * Tests finding, killing and starting processes by name, their scope, and memory, CPU and system
 * figures. Processes under test are copies of the peer program (or of /bin/sleep) named after a
 * stem that holds this test's process id, so nothing else on the machine matches. Names are passed
 * in the Windows style with ".exe": ProcessExists matches the stem case-sensitively within a
 * longer running name, while ProcessIdByName and KillProcessesByName only take an exact,
 * case-insensitive match. Product programs are visible only when their runtime folder resolves to
 * the caller's, and other programs only when they run as the same user.
 */
#include "CoreTestEnvironment.h"
#include "PeerProcess.h"

#include "core/ORBCpuUsageSampler.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBSystemVersion.h"
#include "platform/ProcessList.h"
#include "platform/RuntimeDirectory.h"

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
    void seesOnlyItsOwnScope_data();
    void seesOnlyItsOwnScope();
    void neverFindsOrKillsTheCaller();
    void shellOpenStartsAnExecutableDetached();
    void readsMemoryAndSystemFigures();

private:
    // A copy of the peer program under another name, as a process of that
    // name; the stem is unique to this run, so no other program on the
    // machine can match.
    std::unique_ptr<PeerProcess> startCopy(const QString &fileName, const QStringList &arguments = QStringList());
    // The process id keeps the name unique to this run.
    QString stem() const { return QStringLiteral("Qzorb%1").arg(::getpid()); }
    // The program copied under the name into a folder any user may run it
    // from.
    QString copyForEveryone(const QString &source, const QString &fileName);

    // Made reachable and runnable by every user, so a copy started as another user can be run from
    // it.
    QTemporaryDir m_shared;

    CoreTestEnvironment m_environment;
};

void tst_ProcessUtils::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_shared.isValid());
}

std::unique_ptr<PeerProcess> tst_ProcessUtils::startCopy(const QString &fileName, const QStringList &arguments)
{
    const QString path = m_environment.filePath(fileName);
    // An existing file is reused, so callers asking for the same name share one copy.
    if (!QFile::exists(path) && !QFile::copy(PeerProcess::programPath(), path))
        return nullptr;
    auto peer = std::make_unique<PeerProcess>(arguments, path);
    // Null when the copy fails or the peer never reports ready; callers QVERIFY the pointer.
    return peer->waitReady() ? std::move(peer) : nullptr;
}

QString tst_ProcessUtils::copyForEveryone(const QString &source, const QString &fileName)
{
    const QString path = m_shared.filePath(fileName);
    // Owner may read, write and run; group and others may read and run.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                          | QFile::ReadOther | QFile::ExeOther;
    // The folder itself also needs these rights, or another user cannot reach the copy; any
    // failure gives an empty string.
    if (!QFile::setPermissions(m_shared.path(), everyone) || !QFile::copy(source, path)
        || !QFile::setPermissions(path, everyone))
        return QString();
    return path;
}

void tst_ProcessUtils::searchesByMappedName_data()
{
    // exists is what ProcessExists should say; sameName is whether ProcessIdByName should give the
    // copy's pid.
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QString>("runningName");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("sameName");

    // %1 is the stem, %2 the stem in lower case. A running program's image
    // name is its file name with ".exe": "%1Start" is "%1Start.exe".
    QTest::newRow("name inside a longer one") << "%1.exe" << "My%1.exe.bak" << true << false;
    QTest::newRow("name at the end of a longer one") << "%1.exe" << "My%1" << true << false;
    // Only an exact name, after the ".exe" is mapped away, yields a pid.
    QTest::newRow("exactly the mapped name") << "%1.exe" << "%1" << true << true;
    // Case blocks the substring search but not the exact-name lookup.
    QTest::newRow("other case") << "%1.exe" << "%2" << false << true;
    QTest::newRow("with the suffix kept") << "%1.exe" << "%1.exe" << true << false;
    // With ".exe" the stem must not be followed by further name letters, so a longer program is
    // not mistaken for it.
    QTest::newRow("name that goes on (ORB.exe, ORBStart)") << "%1.exe" << "%1Start" << false << false;
    QTest::newRow("name that goes on (Pak.exe, Pakmon)") << "Pak%1.exe" << "Pak%1mon" << false << false;
    // Without the suffix the search is a plain substring, so "%1Start" matches.
    QTest::newRow("without the suffix, a plain substring") << "%1" << "%1Start" << true << false;
}

void tst_ProcessUtils::searchesByMappedName()
{
    QFETCH(QString, searched);
    QFETCH(QString, runningName);
    QFETCH(bool, exists);
    QFETCH(bool, sameName);

    searched.replace(QStringLiteral("%1"), stem());
    // Nothing may match before the copy starts, so any later match comes from the copy.
    QVERIFY(!ProcessExists(searched));
    QCOMPARE(ProcessIdByName(searched), qint64(0));

    std::unique_ptr<PeerProcess> peer =
        startCopy(runningName.replace(QStringLiteral("%1"), stem()).replace(QStringLiteral("%2"), stem().toLower()));
    QVERIFY(peer);
    QCOMPARE(ProcessExists(searched), exists);
    QCOMPARE(ProcessIdByName(searched), sameName ? peer->pid() : qint64(0));
}

void tst_ProcessUtils::seesOnlyItsOwnScope_data()
{
    // product picks the peer program or /bin/sleep; inScope is whether the three functions should
    // see and kill the process.
    QTest::addColumn<bool>("product");
    QTest::addColumn<QString>("runtimeFolder");
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<bool>("inScope");

    // "same" is the test's own runtime folder, "link" a symbolic link to it,
    // "relative" the same folder named from the program's working folder,
    // "other" another folder, "default" no ORB_RUNTIME_DIR at all.
    QTest::newRow("product, same folder") << true << "same" << false << true;
    QTest::newRow("product, same folder through a link") << true << "link" << false << true;
    QTest::newRow("product, same folder, relative") << true << "relative" << false << true;
    QTest::newRow("product, another folder") << true << "other" << false << false;
    QTest::newRow("product, default folder") << true << "default" << false << false;
    QTest::newRow("other program, another folder") << false << "other" << false << true;
    QTest::newRow("other program, another user") << false << "same" << true << false;
}

void tst_ProcessUtils::seesOnlyItsOwnScope()
{
    QFETCH(bool, product);
    QFETCH(QString, runtimeFolder);
    QFETCH(bool, otherUser);
    QFETCH(bool, inScope);
    // Rows run as another user are skipped unless the test runs as root.
    if (otherUser && ::geteuid() != 0)
        QSKIP("starting a process as another user needs root");

    // Returns the test's own runtime folder, creating it if needed; empty means failure.
    const QString ownFolder = RuntimeDirectory::ensure();
    QVERIFY(!ownFolder.isEmpty());
    // The data tag without non-word characters gives each row its own name, e.g. "product, same
    // folder" adds "productsamefolder".
    const QString name = stem() + QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression(QStringLiteral("\\W")));
    const QString program = copyForEveryone(product ? PeerProcess::programPath() : QStringLiteral("/bin/sleep"), name);
    QVERIFY(!program.isEmpty());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (runtimeFolder == QLatin1String("link")) {
        const QString link = m_environment.filePath(name + QStringLiteral("Link"));
        QVERIFY(QFile::link(ownFolder, link));
        environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), link);
    } else if (runtimeFolder == QLatin1String("relative")) {
        // The working folder is the parent and the variable holds only the last part, so the
        // relative name resolves to the same folder.
        process.setWorkingDirectory(QFileInfo(ownFolder).path());
        environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), QFileInfo(ownFolder).fileName());
    } else if (runtimeFolder == QLatin1String("other")) {
        environment.insert(QStringLiteral("ORB_RUNTIME_DIR"), m_environment.filePath(name + QStringLiteral("Runtime")));
    } else if (runtimeFolder == QLatin1String("default")) {
        environment.remove(QStringLiteral("ORB_RUNTIME_DIR"));
    }
    process.setProcessEnvironment(environment);
    // sleep 600 keeps the other program running long enough for the checks.
    const QStringList arguments = product ? QStringList() : QStringList{QStringLiteral("600")};
    // setpriv runs the copy as user and group 65534 with no extra groups, which is why the copy
    // must be runnable by everyone.
    if (otherUser)
        process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                             QStringLiteral("--clear-groups"), program} + arguments);
    else
        process.start(program, arguments);
    QVERIFY(process.waitForStarted());
    // Running the copy: a product program says so, the other one is waited for.
    if (product)
        QVERIFY(process.waitForReadyRead(30000));
    else
        QTRY_COMPARE(ProcessList::executableName(process.processId()), name);

    // The running image is named with ".exe" added, as the table rows note.
    const QString searched = name + QStringLiteral(".exe");
    QCOMPARE(ProcessExists(searched), inScope);
    QCOMPARE(ProcessIdByName(searched), inScope ? process.processId() : qint64(0));
    // A killed process ends in a crash exit; one out of scope keeps running, and the test kills it
    // itself.
    QCOMPARE(KillProcessesByName(searched), inScope);
    if (inScope) {
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        QVERIFY(process.waitForFinished(10000));
    }
}

void tst_ProcessUtils::killsOnlyTheNamedProcesses()
{
    // The lowercase copy matches the exact name case-insensitively; the longer one matches only as
    // a substring.
    std::unique_ptr<PeerProcess> lower = startCopy(stem().toLower());
    std::unique_ptr<PeerProcess> longer = startCopy(QStringLiteral("My%1.exe.bak").arg(stem()));
    QVERIFY(lower && longer);

    // Only the exact-name copy is killed.
    QVERIFY(KillProcessesByName(stem() + QStringLiteral(".exe")));
    // QTRY because the killed process leaves the list asynchronously; the upper-case ".EXE" still
    // names it.
    QTRY_COMPARE(ProcessIdByName(stem() + QStringLiteral(".EXE")), qint64(0));
    // The longer copy survives, found by the plain substring search.
    QVERIFY(ProcessExists(stem()));
    // Nothing exactly named is left, so a second kill reports false.
    QVERIFY(!KillProcessesByName(stem() + QStringLiteral(".exe")));
}

void tst_ProcessUtils::neverFindsOrKillsTheCaller()
{
    // Asked by the caller's own name, which must be unique on the machine:
    // the test runs again as a copy of itself under such a name.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // In the copy, the caller's own name is asked for, and none of the three functions may see or
    // kill the caller.
    if (qEnvironmentVariableIsSet("ORB_TEST_AS_COPY")) {
        QVERIFY(!ProcessExists(self + QStringLiteral(".exe")));
        QCOMPARE(ProcessIdByName(self), qint64(0));
        QVERIFY(!KillProcessesByName(self + QStringLiteral(".exe")));
        return;
    }
    // The copy's name holds the stem, so it is unique on the machine.
    const QString copy = m_environment.filePath(stem() + QStringLiteral("Self"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORB_TEST_AS_COPY"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The argument runs only this test function in the copy.
    run.start(copy, {QStringLiteral("neverFindsOrKillsTheCaller")});
    QVERIFY(run.waitForFinished(60000));
    // The copy's test results come back as its exit code, so any failed check inside gives a
    // nonzero code.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
}

void tst_ProcessUtils::shellOpenStartsAnExecutableDetached()
{
    const QString name = stem() + QStringLiteral("Started");
    QVERIFY(QFile::copy(PeerProcess::programPath(), m_environment.filePath(name)));
    // The mutex name is built from the program name, so it is unique to this run.
    const QString mutex = QStringLiteral("%1-{B1E0}").arg(name);
    // Written as the maker's programs write it; the parameters reach the
    // program as they are, with no shell in between.
    const QString specified = QString(m_environment.filePath(name)).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral(".exe");
    // The ';touch x' would run a command only if a shell parsed the parameters; line checks below
    // confirm no file "x" appears.
    QVERIFY(ShellOpen(specified, QStringLiteral("--mutex \"%1\" --property ';touch x'").arg(mutex)));
    // The mutex appears only if the program started and got its quoted argument intact.
    QTRY_VERIFY(ORBMutexUtils::mutexExists(mutex));
    QVERIFY(KillProcessesByName(name + QStringLiteral(".exe")));
    QTRY_VERIFY(!ORBMutexUtils::mutexExists(mutex));
    QVERIFY(!QFile::exists(QStringLiteral("x")));
}

void tst_ProcessUtils::readsMemoryAndSystemFigures()
{
    std::unique_ptr<PeerProcess> peer = startCopy(stem() + QStringLiteral("Figures"));
    QVERIFY(peer);
    // A live process has positive private bytes; pid 0 gives -1.
    QVERIFY(ProcessPrivateBytes(peer->pid()) > 0);
    QCOMPARE(ProcessPrivateBytes(0), qint64(-1));
    TrimWorkingSet();

    ORBCpuUsageSampler sampler(peer->pid());
    const double usage = sampler.usage();
    // Usage is a percentage from 0 to 100; a dead pid gives -1.
    QVERIFY(usage >= 0 && usage <= 100);
    peer->kill();
    QCOMPARE(ORBCpuUsageSampler(peer->pid()).usage(), -1.0);

    // The cached version is unfilled until read() is called, so nothing earlier in this process
    // may call it.
    QVERIFY(!ORBSystemVersion::cached().filled);
    ORBSystemVersion::read();
    QVERIFY(ORBSystemVersion::cached().filled);
    QVERIFY(ORBSystemVersion::cached().major > 0);
    // Is64BitSystem agrees with the pointer size of this build.
    QCOMPARE(Is64BitSystem(), sizeof(void *) == 8);
    QVERIFY(EnableDebugPrivilege());
}

QTEST_GUILESS_MAIN(tst_ProcessUtils)
#include "tst_processutils.moc"
