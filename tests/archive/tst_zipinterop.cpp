/*
 * Checks ZIP compatibility in both directions against the command-line tools zip, unzip, 7z and
 * python3. initTestCase builds one shared source tree in m_dir, with an executable program and a
 * stub file, and every test runs its shell commands inside that folder. readsForeignArchives has
 * each tool build out.zip from the tree, then opens it with CTVKZipFile and compares each entry's
 * data and its extracted file with the source. foreignToolsReadOurArchives does the reverse with
 * the orb-zip program, and toolReportsFailures checks that program's exit codes and messages on
 * bad input.
 */
#include "ZipFixture.h"

#include "archive/CTVKZipFile.h"
#include "archive/CTVKZipFileEntry.h"
#include "archive/TVKException.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ZipFixture;

namespace {

// Relative to m_dir and to the folder given to checkModes; initTestCase gives this file all three
// execute bits.
const QString Program = QStringLiteral("tree/bin/run.sh");

// The program of the tree comes out executable, a plain file does not.
void checkModes(const QString &folder)
{
    // Only the owner's execute bit is checked, so a round trip that keeps fewer bits than
    // initTestCase set still passes.
    QVERIFY(QFileInfo(folder + QLatin1Char('/') + Program).permissions() & QFile::ExeOwner);
    QVERIFY(!(QFileInfo(folder + QStringLiteral("/tree/text.txt")).permissions() & QFile::ExeOwner));
}

} // namespace

// Archives made by Info-ZIP, 7-Zip and Python read back here, and archives
// written here (through orb-zip) pass those tools' own tests; programs stay
// executable both ways.
class tst_ZipInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsForeignArchives_data();
    void readsForeignArchives();
    void foreignToolsReadOurArchives_data();
    void foreignToolsReadOurArchives();
    void toolReportsFailures();

private:
    // Holds the shared source tree for every test and lives as long as the test object; each test
    // removes its own output archive before building it again.
    QTemporaryDir m_dir;
};

void tst_ZipInterop::initTestCase()
{
    // A missing tool fails the whole run instead of skipping it, so no interop row can pass
    // without the tool it needs.
    for (const char *tool : {"zip", "unzip", "7z", "python3"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing; scripts/install-deps.sh installs it").arg(QLatin1String(tool))));
    }
    makeTree(m_dir.path());
    writeFile(m_dir.filePath(Program), "#!/bin/sh\necho ran\n");
    // Adds execute bits for owner, group and others to the file's existing permissions; checkModes
    // later expects at least the owner bit after each round trip.
    QVERIFY(QFile::setPermissions(m_dir.filePath(Program), QFile::permissions(m_dir.filePath(Program))
                                                               | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    // A prefix file of 100 repeats of a short text. The stub row puts it in front of an archive,
    // and the prefix rows hand it to orb-zip's --prefix option; readsForeignArchives expects
    // customData() to return exactly these bytes.
    writeFile(m_dir.filePath(QStringLiteral("stub.bin")), QByteArray("\x7f" "ELF a program stub ").repeated(100));
    // Set in this process's environment, which the shells started by runShell inherit, so the
    // tools print the untranslated messages the tests match, such as No errors detected.
    qputenv("LC_ALL", "C.UTF-8");
}

void tst_ZipInterop::readsForeignArchives_data()
{
    // A shell command run in m_dir that must leave out.zip there.
    QTest::addColumn<QString>("command");
    // Password for the reader; it stays empty for rows without encryption.
    QTest::addColumn<QByteArray>("password");
    // Entry name and the file it must equal; empty means every file of the tree.
    QTest::addColumn<QStringList>("expected");
    // When true, the archive begins with the bytes of stub.bin and customData() must equal them.
    QTest::addColumn<bool>("stub");

    // An empty list, which readsForeignArchives expands to every file of the tree.
    const QStringList tree;
    QTest::newRow("zip deflated") << "zip -q -r out.zip tree" << QByteArray() << tree << false;
    QTest::newRow("zip stored") << "zip -q -0 -r out.zip tree" << QByteArray() << tree << false;
    QTest::newRow("zip encrypted") << "zip -q -r -P secret out.zip tree" << QByteArray("secret") << tree << false;
    // Reading standard input, zip names the entry -, so the expected pair maps entry - to
    // tree/text.txt; the archive is written through a pipe rather than to a seekable file.
    QTest::newRow("zip from a pipe") << "cat tree/text.txt | zip -q - - | cat > out.zip" << QByteArray()
                                     << QStringList{QStringLiteral("-=tree/text.txt")} << false;
    QTest::newRow("zip from a pipe, encrypted")
        << "cat tree/random.bin | zip -q -P secret - - | cat > out.zip" << QByteArray("secret")
        << QStringList{QStringLiteral("-=tree/random.bin")} << false;
    // zip -A adjusts the offsets inside the archive after stub.bin has been put in front of it, so
    // the entries are still found behind the prefix.
    QTest::newRow("zip with a program stub")
        << "zip -q -r plain.zip tree && cat stub.bin plain.zip > out.zip && zip -q -A out.zip" << QByteArray()
        << tree << true;
    QTest::newRow("7z deflate") << "7z a -bd -tzip out.zip tree >/dev/null" << QByteArray() << tree << false;
    QTest::newRow("7z stored") << "7z a -bd -tzip -mx=0 out.zip tree >/dev/null" << QByteArray() << tree << false;
    // Asks 7z for the traditional ZipCrypto encryption, the same kind that zip -P writes.
    QTest::newRow("7z ZipCrypto") << "7z a -bd -tzip -psecret -mem=ZipCrypto out.zip tree >/dev/null"
                                  << QByteArray("secret") << tree << false;
    // Python writes .txt files deflated and all other files stored, so one archive mixes both
    // methods; entry names are the walked paths, such as tree/text.txt.
    QTest::newRow("python zipfile")
        << "python3 -c \"\nimport os, zipfile\nwith zipfile.ZipFile('out.zip', 'w') as z:\n"
           "    for root, dirs, files in os.walk('tree'):\n        for f in files:\n"
           "            p = os.path.join(root, f)\n"
           "            z.write(p, p, zipfile.ZIP_DEFLATED if f.endswith('.txt') else zipfile.ZIP_STORED)\n\""
        << QByteArray() << tree << false;
}

void tst_ZipInterop::readsForeignArchives()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, password);
    QFETCH(QStringList, expected);
    QFETCH(bool, stub);
    // Rows with no expected pairs compare the whole tree and also check the execute bits.
    const bool wholeTree = expected.isEmpty();

    // Both archives are removed first, because zip and 7z add to an existing archive instead of
    // creating a new one.
    QFile::remove(m_dir.filePath(QStringLiteral("out.zip")));
    QFile::remove(m_dir.filePath(QStringLiteral("plain.zip")));
    const Result made = runShell(command, m_dir.path());
    QVERIFY2(made.exitCode == 0, made.output.constData());
    if (wholeTree) {
        // Each file becomes the pair file=file, so entry names must equal the relative paths in
        // the tree, for example tree/text.txt=tree/text.txt.
        for (const QString &file : treeFiles(m_dir.path()))
            expected.append(file + QLatin1Char('=') + file);
    }

    VInterfacePtr<CTVKZipFile> zip(new CTVKZipFile);
    zip->loadFromFile(m_dir.filePath(QStringLiteral("out.zip")));
    // The archive's password is set before any entry is read; each entry also gets the password in
    // the loop below.
    zip->setPassword(password);
    // In the stub row the bytes in front of the first entry must come back unchanged as
    // customData().
    if (stub)
        QCOMPARE(zip->customData(), readFile(m_dir.filePath(QStringLiteral("stub.bin"))));
    for (const QString &pair : qAsConst(expected)) {
        // The text before the first = is the entry name. section(..., 1) takes everything from the
        // second field on, so a source path that contains = stays whole.
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        const QByteArray wanted = readFile(m_dir.filePath(pair.section(QLatin1Char('='), 1)));
        // A null entry fails the test, with the entry name as the message, before the entry is
        // used.
        CTVKZipFileEntry *entry = zip->findEntry(name);
        QVERIFY2(entry, qPrintable(name));
        entry->setPassword(password);
        QCOMPARE(entry->data(), wanted);
    }

    QTemporaryDir out;
    // Extracts into a fresh temporary folder; each entry name is then looked up there as a
    // relative path.
    zip->extractAll(out.path());
    for (const QString &pair : qAsConst(expected)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        QCOMPARE(readFile(out.filePath(name)), readFile(m_dir.filePath(pair.section(QLatin1Char('='), 1))));
    }
    if (wholeTree)
        checkModes(out.path());
}

void tst_ZipInterop::foreignToolsReadOurArchives_data()
{
    // Appended unquoted to the orb-zip create command line, so one string may hold several
    // arguments.
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("password");
    QTest::newRow("deflated") << QString() << QString();
    QTest::newRow("stored") << QStringLiteral("--store") << QString();
    QTest::newRow("encrypted") << QStringLiteral("-P secret") << QStringLiteral("secret");
    QTest::newRow("stored, encrypted") << QStringLiteral("--store -P secret") << QStringLiteral("secret");
    QTest::newRow("with prefix") << QStringLiteral("--prefix stub.bin") << QString();
    QTest::newRow("with prefix, encrypted") << QStringLiteral("--prefix stub.bin -P secret") << QStringLiteral("secret");
}

void tst_ZipInterop::foreignToolsReadOurArchives()
{
    QFETCH(QString, options);
    QFETCH(QString, password);

    QFile::remove(m_dir.filePath(QStringLiteral("ours.zip")));
    // The orbZip() path is quoted and the options are not, so -P secret splits into two arguments
    // for the shell.
    Result result = runShell(QStringLiteral("'%1' create ours.zip tree %2").arg(orbZip(), options), m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());

    // unzip takes -P followed by the password; with no password the option is left out.
    const QString unzipPassword = password.isEmpty() ? QString() : QStringLiteral("-P ") + password;
    result = runShell(QStringLiteral("unzip -t %1 ours.zip").arg(unzipPassword), m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    QVERIFY(result.output.contains("No errors detected"));

    // 7z always gets a -p switch, using the word none for plain archives, so it has a password on
    // hand and does not ask for one.
    const QString sevenPassword = QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("none") : password);
    result = runShell(QStringLiteral("7z t -bd %1 ours.zip").arg(sevenPassword), m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    QVERIFY(result.output.contains("Everything is Ok"));

    // testzip returns the name of the first bad entry or None. A failed assert makes python3 exit
    // with a nonzero code, and an empty password becomes b'' for plain archives.
    result = runShell(QStringLiteral("python3 -c \"\nimport sys, zipfile\nz = zipfile.ZipFile('ours.zip')\n"
                                     "z.setpassword(b'%1')\nbad = z.testzip()\nassert bad is None, bad\n"
                                     "print(len(z.namelist()))\n\"").arg(password),
                      m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());

    // Info-ZIP unpacks the very bytes of the tree.
    QTemporaryDir out;
    result = runShell(QStringLiteral("unzip -q %1 -d '%2' ours.zip").arg(unzipPassword, out.path()), m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    for (const QString &file : treeFiles(m_dir.path()))
        QCOMPARE(readFile(out.filePath(file)), readFile(m_dir.filePath(file)));
    checkModes(out.path());
}

void tst_ZipInterop::toolReportsFailures()
{
    // A plain text file with no ZIP structure; list must exit with code 1 and print the reader's
    // message.
    writeFile(m_dir.filePath(QStringLiteral("not.zip")), "plain text, not an archive");
    Result result = runShell(QStringLiteral("'%1' list not.zip").arg(orbZip()), m_dir.path());
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.output.contains("Compressed file formats are illegal.We can not read file header information"));

    // Because of &&, test runs only after create has succeeded; the next step confirms the archive
    // is sound by testing it with the right password.
    result = runShell(QStringLiteral("'%1' create enc.zip tree -P right && '%1' test enc.zip -P wrong").arg(orbZip()),
                      m_dir.path());
    QCOMPARE(result.exitCode, 1);
    result = runShell(QStringLiteral("'%1' test enc.zip -P right && '%1' list enc.zip").arg(orbZip()), m_dir.path());
    QVERIFY2(result.exitCode == 0, result.output.constData());
    // list must print the entry names, including one three folders deep in the tree.
    QVERIFY(result.output.contains("tree/sub/deeper/nested.txt"));

    // An unknown command word exits with code 2, which sets it apart from the code 1 used for
    // failing archives.
    result = runShell(QStringLiteral("'%1' frobnicate").arg(orbZip()), m_dir.path());
    QCOMPARE(result.exitCode, 2);
}

QTEST_GUILESS_MAIN(tst_ZipInterop)
#include "tst_zipinterop.moc"
