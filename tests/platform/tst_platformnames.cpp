/*
 * Table test of PlatformNames::fileName alone. ".exe" is dropped in any case, "X.dll" becomes
 * "libX.so" after the last slash or backslash, and names without these suffixes, or where the
 * suffix is inside a folder name, come back unchanged.
 */
#include "platform/PlatformNames.h"

#include <QtTest>

class tst_PlatformNames : public QObject
{
    Q_OBJECT

private slots:
    void mapsWindowsNames_data();
    void mapsWindowsNames();
};

void tst_PlatformNames::mapsWindowsNames_data()
{
    QTest::addColumn<QString>("specified");
    QTest::addColumn<QString>("platform");
    QTest::newRow("program") << QStringLiteral("ORB.exe") << QStringLiteral("ORB");
    QTest::newRow("program, upper case") << QStringLiteral("Tiplark.EXE") << QStringLiteral("Tiplark");
    QTest::newRow("library") << QStringLiteral("Corvane.dll") << QStringLiteral("libCorvane.so");
    QTest::newRow("library in a folder") << QStringLiteral("/opt/orb/QuireEngine.dll") << QStringLiteral("/opt/orb/libQuireEngine.so");
    // A backslash counts as a folder separator for placing "lib", and fileName keeps it as a
    // backslash.
    QTest::newRow("library after a backslash") << QStringLiteral("bin\\ORBLogin.dll") << QStringLiteral("bin\\libORBLogin.so");
    QTest::newRow("dotted folder") << QStringLiteral("/opt/a.dll/file") << QStringLiteral("/opt/a.dll/file");
    QTest::newRow("already mapped") << QStringLiteral("libCorvane.so") << QStringLiteral("libCorvane.so");
    QTest::newRow("no suffix") << QStringLiteral("orb-reg") << QStringLiteral("orb-reg");
}

void tst_PlatformNames::mapsWindowsNames()
{
    QFETCH(QString, specified);
    QFETCH(QString, platform);
    QCOMPARE(PlatformNames::fileName(specified), platform);
}

QTEST_GUILESS_MAIN(tst_PlatformNames)
#include "tst_platformnames.moc"
