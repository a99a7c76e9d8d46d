#include "core/ORBCompanionPaths.h"
#include "core/ORBVersion.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class tst_Version : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void newestVersionFolder_data();
    void newestVersionFolder();
    void newestRunnableVersion_data();
    void newestRunnableVersion();
};

void tst_Version::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("first number decides") << QStringLiteral("2.0.0.1") << QStringLiteral("1.9.9.9") << 1;
    // The first numbers tie at 1, and 3 beats 2 in the last place, even though 1.0 looks older
    // than 1.9.
    QTest::newRow("then the last") << QStringLiteral("1.0.0.3") << QStringLiteral("1.9.9.2") << 1;
    // 5 ties with 5, and 1207 beats 1100, so the result is 1 although 5.2 is below 5.3.
    QTest::newRow("middle numbers ignored") << QStringLiteral("5.2.18.1207") << QStringLiteral("5.3.0.1100") << 1;
    QTest::newRow("equal by the ends") << QStringLiteral("5.2.0.9") << QStringLiteral("5.9.9.9") << 0;
    QTest::newRow("older") << QStringLiteral("1.0.0.1") << QStringLiteral("1.0.0.2") << -1;
    // "x" reads as 0 and its last part, 1, matches, so the two versions compare equal.
    QTest::newRow("not numbers count as 0") << QStringLiteral("x.1") << QStringLiteral("0.0.0.1") << 0;
    // An empty string ranks the same as all zeros.
    QTest::newRow("empty") << QString() << QStringLiteral("0.0.0.0") << 0;
}

void tst_Version::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(ORBVersion::compare(a, b), expected);
    // Swapping the arguments must negate the result, so every row also checks the reverse order.
    QCOMPARE(ORBVersion::compare(b, a), -expected);
}

void tst_Version::newestVersionFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");

    QTest::newRow("highest by first and last")
        << QStringList{QStringLiteral("1.0.0.9"), QStringLiteral("1.9.9.2"), QStringLiteral("0.9.9.99")}
        << QStringLiteral("1.0.0.9");
    QTest::newRow("one folder") << QStringList{QStringLiteral("3.0.0.1")} << QStringLiteral("3.0.0.1");
    QTest::newRow("empty base") << QStringList{} << QString();
}

void tst_Version::newestVersionFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString &folder : folders)
        QVERIFY(QDir(dir.path()).mkpath(folder));
    // "Dorvel" is appended to the winning folder's path; that subfolder is never created.
    const QString found = ORBCompanionPaths::NewestVersionFolder(dir.path(), QStringLiteral("Dorvel"));
    if (expected.isEmpty())
        QCOMPARE(found, QStringLiteral("0.0.0.0"));
    else
        QCOMPARE(found, dir.path() + QLatin1Char('/') + expected + QStringLiteral("/Dorvel"));
    // A base folder that does not exist gives the same sentinel.
    QCOMPARE(ORBCompanionPaths::NewestVersionFolder(dir.filePath(QStringLiteral("missing")), QStringLiteral("x")),
             QStringLiteral("0.0.0.0"));
}

void tst_Version::newestRunnableVersion_data()
{
    // Version folders, and which of them hold the program (executable unless
    // marked "-x").
    QTest::addColumn<QStringList>("folders");
    // A "-x" entry still gets its file, but without the execute bit.
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the newest holds it") << QStringList{QStringLiteral("1.0.0.0"), QStringLiteral("1.0.0.3")}
                                         << QStringList{QStringLiteral("1.0.0.0"), QStringLiteral("1.0.0.3")}
                                         << QStringLiteral("1.0.0.3");
    QTest::newRow("a newer folder without the program") << QStringList{QStringLiteral("1.0.0.0"), QStringLiteral("1.0.0.3")}
                                                         << QStringList{QStringLiteral("1.0.0.0")} << QStringLiteral("1.0.0.0");
    QTest::newRow("a newer program that cannot run")
        << QStringList{QStringLiteral("1.0.0.0"), QStringLiteral("1.0.0.3")}
        << QStringList{QStringLiteral("1.0.0.0"), QStringLiteral("1.0.0.3-x")} << QStringLiteral("1.0.0.0");
    QTest::newRow("none holds it") << QStringList{QStringLiteral("1.0.0.0")} << QStringList{} << QString();
}

void tst_Version::newestRunnableVersion()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, programs);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const QString &folder : folders)
        QVERIFY(QDir(dir.path()).mkpath(folder));
    // The loop takes each name by value so the "-x" marker can be stripped before it becomes a
    // path.
    for (QString program : programs) {
        const bool runnable = !program.endsWith(QLatin1String("-x"));
        program.remove(QLatin1String("-x"));
        QFile file(dir.filePath(program + QStringLiteral("/ORB")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The owner-execute bit is the only difference between a runnable copy and one that cannot
        // run.
        QVERIFY(file.setPermissions(runnable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             : QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString found = ORBCompanionPaths::NewestRunnableVersion(dir.path(), QStringLiteral("ORB"));
    // A hit is the full path of the program file inside the chosen folder.
    QCOMPARE(found, expected.isEmpty() ? QString() : dir.filePath(expected + QStringLiteral("/ORB")));
}

QTEST_GUILESS_MAIN(tst_Version)
#include "tst_version.moc"
