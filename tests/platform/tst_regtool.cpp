/*
 * Drives the registry command-line tool as a child process and checks its add, query, export,
 * import and delete commands from the outside. Each test function gets a fresh temporary folder
 * from init, and reg points the tool at a registry folder inside it through an environment
 * variable, so tests never see each other's data. Most tests change the registry with one command
 * and then read it back with query or export, comparing printed lines or whole exported files. The
 * failure tests export the hive before and after the bad command to show nothing changed.
 */
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// The key most tests write to, spelled with the full hive name.
const QString kOrb = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB");

// What one run of the tool left behind. exitCode stays -1 when the run timed out or did not end
// normally, so a comparison with 0 or 1 then fails.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Drops the first two bytes, the byte order mark the caller checks for, and decodes the rest as
// little-endian UTF-16.
QString decodeUtf16(const QByteArray &bytes)
{
    return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
}

// Every value type, names that need escaping, Chinese, and a binary value
// long enough to be wrapped over several lines.
QByteArray sampleFile()
{
    // Sixty bytes written as two-digit hex pairs joined by commas. 00,01,...,3b comes to 179
    // characters, well over the 80 columns that export must wrap to.
    QString blob;
    for (int i = 0; i < 60; ++i)
        blob += QStringLiteral("%1,").arg(i, 2, 16, QLatin1Char('0'));
    // Removes the trailing comma left by the loop.
    blob.chop(1);
    const QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                       "; a comment\n"
                       "[HKEY_CURRENT_USER\\Software\\Kelmar\\ORB]\n"
                       "@=\"默认\"\n"
                       "\"Path\"=\"C:\\\\Program Files\\\\ORB\"\n"
                       "\"Quote \\\"name\\\"\"=\"say \\\"hi\\\"\"\n"
                       "\"back\\\\slash\"=\"\"\n"
                       "\"TraceLevel\"=dword:0000000a\n"
                       "\"Big\"=hex(b):88,77,66,55,44,33,22,11\n"
                       "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                       "\"Expand\"=hex(2):25,00,50,00,25,00,00,00\n"
                       "\"Blob\"=hex:")
        + blob
        + QStringLiteral("\n"
                         "\"Empty\"=hex:\n"
                         "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
                         "\n"
                         "[HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\频道]\n"
                         "\"名称\"=\"开始工作\"\n");
    // The sample is UTF-8 with bare newlines, while export writes UTF-16 with CRLF, so the
    // round-trip test feeds import both forms.
    return text.toUtf8();
}

} // namespace

class tst_RegTool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addThenQuery_data();
    void addThenQuery();
    void exportImportExportIsStable();
    void importAppliesDeletions();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void errorsExitNonZero_data();
    void errorsExitNonZero();
    void deleteAsksFirst();

private:
    Result reg(const QStringList &arguments, const QByteArray &input = QByteArray(), const QString &registry = {});
    QString writeFile(const QString &name, const QByteArray &bytes);
    QByteArray exportBytes(const QString &key, const QString &registry = {});

    // Recreated for every test function by init; cleanup decides whether it is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_RegTool::init()
{
    // A new folder per test function, and with it an empty registry for reg's default.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_RegTool::cleanup()
{
    // Keeps the folder on disk after a failed test, so its registry and exported files can be
    // looked at.
    m_dir->setAutoRemove(!QTest::currentTestFailed());
}

Result tst_RegTool::reg(const QStringList &arguments, const QByteArray &input, const QString &registry)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty registry argument means the per-test default. Passing another folder gives a
    // second, independent registry within the same test.
    environment.insert(QStringLiteral("ORB_REGISTRY_DIR"),
                       registry.isEmpty() ? m_dir->filePath(QStringLiteral("registry")) : registry);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orb-reg"), arguments);
    // The given bytes become the tool's standard input. The channel is then closed so a prompt
    // reading it sees end of input rather than waiting for the 30-second time-out.
    process.write(input);
    process.closeWriteChannel();
    Result result;
    if (!process.waitForFinished(30000))
        return result;
    // A crash is reported as -1 rather than as whatever exit code Qt gives for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString tst_RegTool::writeFile(const QString &name, const QByteArray &bytes)
{
    // Returns the full path inside the test folder, or an empty string when the file cannot be
    // created or not every byte was written.
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray tst_RegTool::exportBytes(const QString &key, const QString &registry)
{
    // The file name carries the current time in milliseconds, so exports taken at different
    // moments in one test go to different files.
    const QString path = m_dir->filePath(QStringLiteral("export-%1.reg").arg(QDateTime::currentMSecsSinceEpoch()));
    // Any failure of the tool or of reading the file yields an empty array rather than an error.
    if (reg({QStringLiteral("export"), key, path, QStringLiteral("/y")}, {}, registry).exitCode != 0)
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_RegTool::addThenQuery_data()
{
    // Each row gives the arguments that follow "add <key>" and one line the query must print: four
    // spaces, name, four spaces, type, four spaces, data.
    QTest::addColumn<QStringList>("addArguments");
    QTest::addColumn<QString>("queryLine");

    QTest::newRow("string") << QStringList{QStringLiteral("/v"), QStringLiteral("Path"), QStringLiteral("/d"),
                                           QStringLiteral("/opt/orb")}
                            << QStringLiteral("    Path    REG_SZ    /opt/orb");
    QTest::newRow("Chinese") << QStringList{QStringLiteral("/v"), QStringLiteral("名称"), QStringLiteral("/d"),
                                            QStringLiteral("开始工作")}
                             << QStringLiteral("    名称    REG_SZ    开始工作");
    // Decimal 255 comes back as 0xff, so the value is stored as a number and not as the text
    // given.
    QTest::newRow("dword decimal") << QStringList{QStringLiteral("/v"), QStringLiteral("N"), QStringLiteral("/t"),
                                                  QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
                                                  QStringLiteral("255")}
                                   << QStringLiteral("    N    REG_DWORD    0xff");
    // The type is given in lower case and still accepted. 0xFFFFFFFF is the largest value a dword
    // holds.
    QTest::newRow("dword hex") << QStringList{QStringLiteral("/v"), QStringLiteral("N"), QStringLiteral("/t"),
                                              QStringLiteral("reg_dword"), QStringLiteral("/d"),
                                              QStringLiteral("0xFFFFFFFF")}
                               << QStringLiteral("    N    REG_DWORD    0xffffffff");
    QTest::newRow("qword") << QStringList{QStringLiteral("/v"), QStringLiteral("Q"), QStringLiteral("/t"),
                                          QStringLiteral("REG_QWORD"), QStringLiteral("/d"),
                                          QStringLiteral("0x123456789a")}
                           << QStringLiteral("    Q    REG_QWORD    0x123456789a");
    // Hex digits are read in either case and printed in upper case without separators.
    QTest::newRow("binary") << QStringList{QStringLiteral("/v"), QStringLiteral("B"), QStringLiteral("/t"),
                                           QStringLiteral("REG_BINARY"), QStringLiteral("/d"),
                                           QStringLiteral("00ff10")}
                            << QStringLiteral("    B    REG_BINARY    00FF10");
    // The argument a\0b contains a literal backslash and zero, the default separator. Query prints
    // the items joined the same way.
    QTest::newRow("multi-string") << QStringList{QStringLiteral("/v"), QStringLiteral("M"), QStringLiteral("/t"),
                                                 QStringLiteral("REG_MULTI_SZ"), QStringLiteral("/d"),
                                                 QStringLiteral("a\\0b")}
                                  << QStringLiteral("    M    REG_MULTI_SZ    a\\0b");
    // With /s the separator becomes #, yet query still prints the items with its own \0 separator.
    QTest::newRow("multi-string, own separator")
        << QStringList{QStringLiteral("/v"), QStringLiteral("M"), QStringLiteral("/t"), QStringLiteral("REG_MULTI_SZ"),
                       QStringLiteral("/s"), QStringLiteral("#"), QStringLiteral("/d"), QStringLiteral("a#b")}
        << QStringLiteral("    M    REG_MULTI_SZ    a\\0b");
    // /ve addresses the unnamed value, which query lists as (Default).
    QTest::newRow("default value") << QStringList{QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("x")}
                                   << QStringLiteral("    (Default)    REG_SZ    x");
}

void tst_RegTool::addThenQuery()
{
    QFETCH(QStringList, addArguments);
    QFETCH(QString, queryLine);

    const Result added = reg(QStringList{QStringLiteral("add"), kOrb} + addArguments + QStringList{QStringLiteral("/f")});
    QCOMPARE(added.exitCode, 0);

    // The key is named in another spelling and with the short hive name.
    const Result queried = reg({QStringLiteral("query"), QStringLiteral("hkcu\\SOFTWARE\\kelmar\\orb")});
    QCOMPARE(queried.exitCode, 0);
    // Matched against whole output lines, so a difference in spacing fails it. The full output is
    // printed on failure.
    QVERIFY2(queried.out.split(QLatin1Char('\n')).contains(queryLine), qPrintable(queried.out));
}

void tst_RegTool::exportImportExportIsStable()
{
    const QString sample = writeFile(QStringLiteral("sample.reg"), sampleFile());
    const Result imported = reg({QStringLiteral("import"), sample});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));

    // The first export must be UTF-16LE with a byte order mark, CRLF line ends and no line over 80
    // characters. The long Blob value only meets that by being wrapped.
    const QByteArray first = exportBytes(kOrb);
    QVERIFY(first.startsWith("\xFF\xFE"));
    const QString text = decodeUtf16(first);
    QVERIFY(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")));
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    // Ten, written as dword:0000000a, must come back in the same eight-digit form. Quotes inside
    // names and data stay escaped with backslashes.
    QVERIFY(text.contains(QStringLiteral("\"TraceLevel\"=dword:0000000a\r\n")));
    QVERIFY(text.contains(QStringLiteral("\"Quote \\\"name\\\"\"=\"say \\\"hi\\\"\"\r\n")));
    QVERIFY(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\频道]\r\n\"名称\"=\"开始工作\"")));

    const QString copy = writeFile(QStringLiteral("first.reg"), first);
    // A folder that does not exist yet, used as a second registry so the re-import starts from
    // nothing.
    const QString empty = m_dir->filePath(QStringLiteral("empty-registry"));
    QCOMPARE(reg({QStringLiteral("import"), copy}, {}, empty).exitCode, 0);
    // Byte-for-byte equality shows that export followed by import loses nothing, and that export
    // output depends only on the data.
    QCOMPARE(exportBytes(kOrb, empty), first);

    const Result values = reg({QStringLiteral("query"), kOrb}, {}, empty);
    QVERIFY(values.out.contains(QStringLiteral("    (Default)    REG_SZ    默认")));
    // An empty string value still prints its four spaces before the line end. The name's escaped
    // backslash is shown unescaped.
    QVERIFY(values.out.contains(QStringLiteral("    back\\slash    REG_SZ    \n")));
    // The hex(b) bytes are little-endian, so 88,77,...,11 reads as 0x1122334455667788.
    QVERIFY(values.out.contains(QStringLiteral("    Big    REG_QWORD    0x1122334455667788")));
    // The hex(7) data comes out as the two items a and b.
    QVERIFY(values.out.contains(QStringLiteral("    List    REG_MULTI_SZ    a\\0b")));
}

void tst_RegTool::importAppliesDeletions()
{
    QCOMPARE(reg({QStringLiteral("import"), writeFile(QStringLiteral("sample.reg"), sampleFile())}).exitCode, 0);
    // Starts with a UTF-8 byte order mark and uses CRLF, unlike the sample. A leading minus in a
    // key line removes that key, and =- removes one value, including the default value @.
    const QByteArray deletions = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                                 "[-HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\\xE9\xA2\x91\xE9\x81\x93]\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Kelmar\\ORB]\r\n"
                                 "\"Path\"=-\r\n"
                                 "@=-\r\n";
    const Result result = reg({QStringLiteral("import"), writeFile(QStringLiteral("delete.reg"), deletions)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    const Result queried = reg({QStringLiteral("query"), kOrb});
    QVERIFY(!queried.out.contains(QStringLiteral("Path")));
    QVERIFY(!queried.out.contains(QStringLiteral("(Default)")));
    // Values not named for deletion, such as TraceLevel, must survive.
    QVERIFY(queried.out.contains(QStringLiteral("TraceLevel")));
    QVERIFY(!queried.out.contains(QStringLiteral("频道")));
}

void tst_RegTool::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // In most rows the header and good lines come first, so a parse error on a later line must
    // leave the earlier valid key and value unapplied as well.
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    const QByteArray good = "[HKEY_CURRENT_USER\\Software\\Good]\n\"a\"=\"b\"\n";
    QTest::newRow("no header") << QByteArray("REGEDIT4\n") + good << QStringLiteral("does not begin with");
    QTest::newRow("bad dword") << header + good + "\"n\"=dword:123456789\n" << QStringLiteral("line 4");
    QTest::newRow("bad hex byte") << header + good + "\"n\"=hex:01,zz\n" << QStringLiteral("line 4");
    QTest::newRow("unclosed quote") << header + good + "\"n\"=\"text\n" << QStringLiteral("not closed");
    QTest::newRow("unknown data") << header + good + "\"n\"=text\n" << QStringLiteral("unknown value data");
    // A value line needs a key line above it to belong to.
    QTest::newRow("value before key") << header + "\"n\"=\"x\"\n" + good << QStringLiteral("must follow");
    QTest::newRow("not a hive") << header + good + "[HKEY_NOWHERE\\x]\n" << QStringLiteral("HKEY_NOWHERE");
    QTest::newRow("deleting a hive") << header + good + "[-HKEY_CURRENT_USER]\n" << QStringLiteral("cannot be deleted");
}

void tst_RegTool::badFilesChangeNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QCOMPARE(reg({QStringLiteral("add"), kOrb, QStringLiteral("/v"), QStringLiteral("x"), QStringLiteral("/d"),
                  QStringLiteral("y")})
                 .exitCode,
             0);
    // The whole hive is exported, so a change anywhere in it is caught, not just one under the
    // test key.
    const QByteArray before = exportBytes(QStringLiteral("HKEY_CURRENT_USER"));

    const Result result = reg({QStringLiteral("import"), writeFile(QStringLiteral("bad.reg"), content)});
    // An invalid file must give exit code 1 exactly and name the problem on standard error.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(error), qPrintable(result.err));
    QCOMPARE(exportBytes(QStringLiteral("HKEY_CURRENT_USER")), before);
}

void tst_RegTool::errorsExitNonZero_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Covers usage errors, lookups of absent keys and values, bad hive names, out-of-range or
    // malformed data, deleting a hive and a missing import file.
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")};
    QTest::newRow("missing key") << QStringList{QStringLiteral("query"), QStringLiteral("HKCU\\Nope")};
    QTest::newRow("missing value") << QStringList{QStringLiteral("query"), kOrb, QStringLiteral("/v"),
                                                  QStringLiteral("Nope")};
    QTest::newRow("bad hive") << QStringList{QStringLiteral("query"), QStringLiteral("HKXX\\Software")};
    // 4294967296 is 2 to the 32nd, one past the largest dword.
    QTest::newRow("dword too big") << QStringList{QStringLiteral("add"), kOrb, QStringLiteral("/v"),
                                                  QStringLiteral("n"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
                                                  QStringLiteral("/d"), QStringLiteral("4294967296")};
    // Three hex digits cannot make whole bytes.
    QTest::newRow("odd binary") << QStringList{QStringLiteral("add"), kOrb, QStringLiteral("/v"), QStringLiteral("b"),
                                               QStringLiteral("/t"), QStringLiteral("REG_BINARY"), QStringLiteral("/d"),
                                               QStringLiteral("abc")};
    QTest::newRow("unknown type") << QStringList{QStringLiteral("add"), kOrb, QStringLiteral("/v"), QStringLiteral("b"),
                                                 QStringLiteral("/t"), QStringLiteral("REG_LINK"), QStringLiteral("/d"),
                                                 QStringLiteral("x")};
    QTest::newRow("delete hive") << QStringList{QStringLiteral("delete"), QStringLiteral("HKCU"), QStringLiteral("/f")};
    QTest::newRow("import missing file") << QStringList{QStringLiteral("import"), QStringLiteral("/nonexistent.reg")};
}

void tst_RegTool::errorsExitNonZero()
{
    QFETCH(QStringList, arguments);
    QCOMPARE(reg({QStringLiteral("add"), kOrb, QStringLiteral("/v"), QStringLiteral("keep"), QStringLiteral("/d"),
                  QStringLiteral("1")})
                 .exitCode,
             0);
    // HKCU is the short hive name. The value added just before makes the export non-empty, so an
    // unwanted deletion would show.
    const QByteArray before = exportBytes(QStringLiteral("HKCU"));

    const Result result = reg(arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(!result.err.isEmpty());
    QCOMPARE(exportBytes(QStringLiteral("HKCU")), before);
}

void tst_RegTool::deleteAsksFirst()
{
    QCOMPARE(reg({QStringLiteral("add"), kOrb, QStringLiteral("/v"), QStringLiteral("v"), QStringLiteral("/d"),
                  QStringLiteral("1")})
                 .exitCode,
             0);
    const QStringList deleteValue{QStringLiteral("delete"), kOrb, QStringLiteral("/v"), QStringLiteral("v")};

    // Without /f, delete asks on standard input, and an answer of no refuses with exit code 1.
    QCOMPARE(reg(deleteValue, "no\n").exitCode, 1);
    QCOMPARE(reg(deleteValue).exitCode, 1); // no answer at all is a no
    // A query for a single value exits 0 while it exists, so both refusals left it in place.
    QCOMPARE(reg({QStringLiteral("query"), kOrb, QStringLiteral("/v"), QStringLiteral("v")}).exitCode, 0);

    QCOMPARE(reg(deleteValue, "yes\n").exitCode, 0);
    // After yes, the same query exits 1 because the value is gone.
    QCOMPARE(reg({QStringLiteral("query"), kOrb, QStringLiteral("/v"), QStringLiteral("v")}).exitCode, 1);

    // Deleting a parent key with /f also removes the test key beneath it.
    QCOMPARE(reg({QStringLiteral("delete"), QStringLiteral("HKCU\\Software"), QStringLiteral("/f")}).exitCode, 0);
    QCOMPARE(reg({QStringLiteral("query"), kOrb}).exitCode, 1);
}

QTEST_GUILESS_MAIN(tst_RegTool)
#include "tst_regtool.moc"
