#include "PeerProcess.h"

#include "platform/FileVersionRecord.h"
#include "platform/PlatformNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// How the product's file names map to this system's, and the version record
// the build puts in its files.
class tst_PlatformFiles : public QObject
{
    Q_OBJECT
private slots:
    void mapsSpecifiedNames_data();
    void mapsSpecifiedNames();
    void readsTheVersionRecord_data();
    void readsTheVersionRecord();
};

void tst_PlatformFiles::mapsSpecifiedNames_data()
{
    QTest::addColumn<QString>("specified");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("filePath");
    // Suffixes match in any case, but only at the end of the last path component and only with a
    // stem before them: ".exe", "MyORB.exe.bak" and "/opt/a.dll/file" stay as they are, and a name
    // already mapped is not mapped again.
    QTest::newRow("program") << "ORB.exe" << "ORB" << "ORB";
    QTest::newRow("upper-case suffix") << "Tiplark.EXE" << "Tiplark" << "Tiplark";
    QTest::newRow("library") << "Corvane.dll" << "libCorvane.so" << "libCorvane.so";
    QTest::newRow("library, stem case kept") << "ORBShellExt64.DLL" << "libORBShellExt64.so" << "libORBShellExt64.so";
    // fileName keeps the backslashes and filePath converts them, giving "../Update/ORBUpdate".
    QTest::newRow("path") << "..\\Update\\ORBUpdate.exe" << "..\\Update\\ORBUpdate" << "../Update/ORBUpdate";
    QTest::newRow("library in a folder") << "/opt/orb/ORBLogin.dll" << "/opt/orb/libORBLogin.so" << "/opt/orb/libORBLogin.so";
    QTest::newRow("other name") << "channel.ini" << "channel.ini" << "channel.ini";
    QTest::newRow("suffix alone") << ".exe" << ".exe" << ".exe";
    QTest::newRow("suffix inside") << "MyORB.exe.bak" << "MyORB.exe.bak" << "MyORB.exe.bak";
    QTest::newRow("dotted folder") << "/opt/a.dll/file" << "/opt/a.dll/file" << "/opt/a.dll/file";
    QTest::newRow("already mapped") << "libCorvane.so" << "libCorvane.so" << "libCorvane.so";
}

void tst_PlatformFiles::mapsSpecifiedNames()
{
    QFETCH(QString, specified);
    QFETCH(QString, fileName);
    QFETCH(QString, filePath);
    QCOMPARE(PlatformNames::fileName(specified), fileName);
    QCOMPARE(PlatformNames::filePath(specified), filePath);
}

void tst_PlatformFiles::readsTheVersionRecord_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: the peer program as built
    QTest::addColumn<QString>("version");

    // A failed check in a _data function aborts the whole readsTheVersionRecord test, not just one
    // row.
    QFile peer(PeerProcess::programPath());
    QVERIFY(peer.open(QIODevice::ReadOnly));
    const QByteArray program = peer.readAll();
    QTest::newRow("program of the build") << program << "1.0.0.0";
    // Keeps only the first 64 bytes.
    QTest::newRow("cut after its header") << program.left(64) << "0.0.0.0";
    QTest::newRow("cut in the middle") << program.left(program.size() / 2) << "0.0.0.0";
    QTest::newRow("text file") << QByteArray("not a program\n") << "0.0.0.0";
    QTest::newRow("empty file") << QByteArray() << "0.0.0.0";
    // Sets bytes 64, 71, 78, … to 0xff up to the end and leaves the first 64 bytes intact; the
    // record must then no longer be read.
    QByteArray scrambled = program;
    for (int i = 64; i < scrambled.size(); i += 7)
        scrambled[i] = char(0xff);
    QTest::newRow("scrambled") << scrambled << "0.0.0.0";
}

void tst_PlatformFiles::readsTheVersionRecord()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, version);
    // Each row gets a new folder, and the file is named "program" with no suffix, so the result
    // depends only on its contents.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("program")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QCOMPARE(FileVersionRecord::read(file.fileName()), version);
    QCOMPARE(FileVersionRecord::read(folder.filePath(QStringLiteral("missing"))), QStringLiteral("0.0.0.0"));
}

QTEST_GUILESS_MAIN(tst_PlatformFiles)
#include "tst_platformfiles.moc"
