/*
 * Checks how RuntimeDirectory picks its folder from the environment, that it refuses folders
 * others could reach, and that processes started at once can all use it. guardsTheFolder prepares
 * one folder state and points ORB_RUNTIME_DIR at it. It then expects RuntimeDirectory::ensure,
 * NamedMutex, NativeWindow and NativeWindows::list either all to work or all to fail together.
 */
#include "platform/NamedMutex.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"
#include "platform/RuntimeDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Only the user's own processes may reach the runtime folder: it is made
// private, and one that others control, or could have written to, is not
// used at all.
class tst_RuntimeDirectory : public QObject
{
    Q_OBJECT
private slots:
    void choosesTheFolder_data();
    void choosesTheFolder();
    void guardsTheFolder_data();
    void guardsTheFolder();
    void startsTogetherAllUseTheFolder();
};

void tst_RuntimeDirectory::choosesTheFolder_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");
    // Your own variable wins and is normalised, so /tmp/a/../b becomes /tmp/b. An empty one falls
    // back to the desktop's folder plus orb. With neither set, a folder under /tmp named for the
    // user id is used.
    QTest::newRow("own variable") << "/tmp/a/../b" << "/run/user/7" << "/tmp/b";
    QTest::newRow("desktop's runtime folder") << "" << "/run/user/7" << "/run/user/7/orb";
    QTest::newRow("neither") << "" << "" << QStringLiteral("/tmp/orb-%1").arg(::getuid());
}

void tst_RuntimeDirectory::choosesTheFolder()
{
    QFETCH(QString, own);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    // Setting an empty value rather than unsetting it shows that an empty variable counts as
    // absent.
    qputenv("ORB_RUNTIME_DIR", own.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", xdg.toLocal8Bit());
    QCOMPARE(RuntimeDirectory::path(), expected);
}

void tst_RuntimeDirectory::guardsTheFolder_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("usable");
    // A folder that does not exist yet is created; this is the only usable case.
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("open to everyone") << "open" << false;
    QTest::newRow("open to the group") << "group" << false;
    QTest::newRow("symbolic link") << "link" << false;
    QTest::newRow("another user's") << "foreign" << false;
}

void tst_RuntimeDirectory::guardsTheFolder()
{
    QFETCH(QString, setUp);
    QFETCH(bool, usable);
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("runtime"));
    const QByteArray native = QFile::encodeName(folder);
    const bool open = setUp == QLatin1String("open") || setUp == QLatin1String("group");
    if (open) {
        QVERIFY(QDir().mkdir(folder));
        // 0777 gives everyone access and 0770 gives the group access.
        QVERIFY(::chmod(native.constData(), setUp == QLatin1String("open") ? 0777 : 0770) == 0);
    } else if (setUp == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(base.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), folder));
    } else if (setUp == QLatin1String("foreign")) {
        QVERIFY(QDir().mkdir(folder));
        // Giving the folder to another owner needs superuser rights, so ordinary runs skip this
        // row.
        if (::chown(native.constData(), 65534, 65534) != 0)
            QSKIP("only the superuser can give a folder away");
    }
    qputenv("ORB_RUNTIME_DIR", native);

    QString error;
    // An empty path from ensure means the folder was refused, with the reason left in error.
    QCOMPARE(RuntimeDirectory::ensure(QStringLiteral("mutex"), &error).isEmpty(), !usable);
    NamedMutex mutex;
    QCOMPARE(mutex.create(QStringLiteral("ORB-{1}")), usable);
    QCOMPARE(NamedMutex::exists(QStringLiteral("ORB-{1}")), usable);
    QObject owner;
    NativeWindow window(&owner);
    QCOMPARE(window.handle() != 0, usable);
    QCOMPARE(NativeWindows::list().size(), usable ? 1 : 0);
    struct stat st {};
    QVERIFY(::stat(native.constData(), &st) == 0);
    // A usable folder ends up private to the user.
    if (usable)
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    if (open) {
        // Left as found, for the user to look into; the error says where and how.
        QVERIFY((st.st_mode & 077) != 0);
        QVERIFY2(error.contains(folder) && error.contains(QLatin1String("chmod 700")), qPrintable(error));
    }
}

// Processes of one user started together (tips stacking, a program and its
// companions) all make the same folder; none may find it half made.
void tst_RuntimeDirectory::startsTogetherAllUseTheFolder()
{
    constexpr int Starts = 6;
    // One hundred rounds, each with a fresh base folder, make a rare race more likely to show.
    for (int round = 0; round < 100; ++round) {
        QTemporaryDir base;
        qputenv("ORB_RUNTIME_DIR", QFile::encodeName(base.filePath(QStringLiteral("runtime"))));
        std::atomic<int> waiting{Starts};
        std::atomic<int> refused{0};
        std::vector<std::thread> starts;
        for (int i = 0; i < Starts; ++i) {
            starts.emplace_back([&] {
                // Each thread counts itself in and spins until all have done so, so the calls to
                // ensure start as close together as the scheduler allows.
                for (--waiting; waiting > 0;)
                    std::this_thread::yield();
                if (RuntimeDirectory::ensure(QStringLiteral("tips")).isEmpty())
                    ++refused;
            });
        }
        for (std::thread &start : starts)
            start.join();
        // Any refused call fails the round, which is reported with its number.
        QVERIFY2(refused == 0, qPrintable(QStringLiteral("round %1: %2 of %3 refused").arg(round).arg(refused).arg(Starts)));
    }
}

QTEST_GUILESS_MAIN(tst_RuntimeDirectory)
#include "tst_runtimedirectory.moc"
