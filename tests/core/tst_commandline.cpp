/*
 * Table-driven tests for ORBCommandLine, each built from a program name followed by the row's
 * arguments. The word rows show that HasArgument matches a word regardless of case, with one
 * leading dash or slash and surrounding blanks ignored. It rejects two dashes, extra characters
 * and the program name itself. pakmonParameter joins the text after "PakmonParam:" with the later
 * arguments. isKnowledgeSearch and knowledgeRequest read an orbis web action, and crashDetail
 * takes the text after the SendCrashLog word.
 */
#include "core/ORBCommandLine.h"

#include <QtTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void wordTest_data();
    void wordTest();
    void pakmonParameter_data();
    void pakmonParameter();
    void knowledgeSearch_data();
    void knowledgeSearch();
    void crashDetail();
};

void tst_CommandLine::wordTest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("expected");

    const QString install = OrbCommandWord::Install;
    QTest::newRow("-install") << QStringList{QStringLiteral("-install")} << install << true;
    QTest::newRow("/INSTALL") << QStringList{QStringLiteral("/INSTALL")} << install << true;
    QTest::newRow("blanks around") << QStringList{QStringLiteral("  Install ")} << install << true;
    QTest::newRow("Installer") << QStringList{QStringLiteral("Installer")} << install << false;
    QTest::newRow("two dashes") << QStringList{QStringLiteral("--install")} << install << false;
    // An empty argument in between does not stop the search for "/force".
    QTest::newRow("later argument") << QStringList{QStringLiteral("x"), QStringLiteral(""), QStringLiteral("/force")}
                                    << OrbCommandWord::Force << true;
    // With no arguments, the word "ORB" is not found in the program path, because only the
    // arguments after it are searched.
    QTest::newRow("program name is not an argument") << QStringList{} << QStringLiteral("ORB") << false;
    QTest::newRow("PakmonParam: alone") << QStringList{QStringLiteral("PakmonParam:")} << OrbCommandWord::PakmonParam
                                        << true;
    QTest::newRow("PakmonParam: with more text")
        << QStringList{QStringLiteral("PakmonParam:open")} << OrbCommandWord::PakmonParam << false;
}

void tst_CommandLine::wordTest()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, word);
    QFETCH(bool, expected);

    // The program path is prepended, so the row's arguments become arguments 1 onward.
    const ORBCommandLine commandLine(QStringList{QStringLiteral("/opt/orb/ORB")} + arguments);
    QCOMPARE(commandLine.HasArgument(word), expected);
}

void tst_CommandLine::pakmonParameter_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("word alone") << QStringList{QStringLiteral("PakmonParam:")} << QString();
    // Each later argument is appended after a space, so with nothing after the colon the result
    // starts with a space: " -open a:b".
    QTest::newRow("further arguments") << QStringList{QStringLiteral("PakmonParam:"), QStringLiteral("-open"),
                                                      QStringLiteral("a:b")}
                                       << QStringLiteral(" -open a:b");
    // Only the leading "PakmonParam:" is removed, so later colons stay: "install=1:2" plus " x".
    QTest::newRow("text after the colon") << QStringList{QStringLiteral("PakmonParam:install=1:2"), QStringLiteral("x")}
                                          << QStringLiteral("install=1:2 x");
}

void tst_CommandLine::pakmonParameter()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(ORBCommandLine(QStringList{QStringLiteral("ORB")} + arguments).pakmonParameter(), expected);
}

void tst_CommandLine::knowledgeSearch_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<bool>("isSearch");
    QTest::addColumn<QString>("request");

    // The request is "Knowledge:" followed by everything after "search=", including
    // "&from=KMSearch".
    QTest::newRow("search") << QStringLiteral("orbis:webaction?search=钢筋&from=KMSearch") << true
                            << QStringLiteral("Knowledge:钢筋&from=KMSearch");
    // The prefix and kmsearch are matched regardless of case, while the searched text keeps the
    // case it was given.
    QTest::newRow("upper case") << QStringLiteral("ORBIS:WEBACTION?SEARCH=x kmsearch") << true
                                << QStringLiteral("Knowledge:x kmsearch");
    // Without kmsearch anywhere in the text, the action is not a search.
    QTest::newRow("no kmsearch") << QStringLiteral("orbis:webaction?search=x") << false << QString();
    QTest::newRow("software manager") << QStringLiteral("install=Pakmon") << false << QString();
}

void tst_CommandLine::knowledgeSearch()
{
    QFETCH(QString, parameter);
    QFETCH(bool, isSearch);
    QFETCH(QString, request);

    QCOMPARE(ORBCommandLine::isKnowledgeSearch(parameter), isSearch);
    // knowledgeRequest is checked only for rows that are searches.
    if (isSearch)
        QCOMPARE(ORBCommandLine::knowledgeRequest(parameter), request);
}

void tst_CommandLine::crashDetail()
{
    const ORBCommandLine commandLine({QStringLiteral("ORB"), QStringLiteral("/SendCrashLog::thread 12: fault")});
    QVERIFY(commandLine.firstArgument().contains(OrbCommandWord::SendCrashLog));
    // The detail is what follows the double colon, so the single colon inside "12: fault" is kept.
    QCOMPARE(commandLine.crashDetail(), QStringLiteral("thread 12: fault"));
    // With only the program name, there is no first argument.
    QVERIFY(!ORBCommandLine({QStringLiteral("ORB")}).hasFirstArgument());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
