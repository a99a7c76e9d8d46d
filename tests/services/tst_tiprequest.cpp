/*
 * Checks that ORBTipRequest::arguments encodes its five fields as separately quoted Key:value
 * tokens. It also checks that fromArguments reads them back into an equal request, even when
 * values hold quotes, backslashes, line breaks or text shaped like another token. Unquoted tokens
 * are accepted as written. Lists with a field missing, or with a non-numeric Type or ShowTime, are
 * refused with an empty result.
 */
#include "services/ORBTipRequest.h"

#include <QtTest>

// The tip program must get back exactly the values the workbench gave,
// whatever quotes, backslashes or line breaks a notice holds.
class tst_TipRequest : public QObject
{
    Q_OBJECT

private slots:
    void argumentsAreQuotedTokens();
    void roundTrip_data();
    void roundTrip();
    void unquotedArgumentsAreTakenAsGiven();
    void incompleteArgumentsAreRefused_data();
    void incompleteArgumentsAreRefused();
};

void tst_TipRequest::argumentsAreQuotedTokens()
{
    // The initializer order is type, title, content, show time and ID, as the expected tokens
    // show.
    const ORBTipRequest request{1, QStringLiteral("恭喜！软件已安装成功了"), QStringLiteral("新装:say \"hi\""), 15000, 0};
    // Quotes inside the content are backslash-escaped within the token, and commandLine is the
    // tokens joined by single spaces.
    const QStringList expected{QStringLiteral("\"Type:1\""), QStringLiteral("\"Title:恭喜！软件已安装成功了\""),
                               QStringLiteral("\"Content:新装:say \\\"hi\\\"\""), QStringLiteral("\"ShowTime:15000\""),
                               QStringLiteral("\"ID:0\"")};
    QCOMPARE(request.arguments(), expected);
    QCOMPARE(request.commandLine(), expected.join(QLatin1Char(' ')));
}

void tst_TipRequest::roundTrip_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    // Every row is encoded and then parsed back. The rows aim at escaping edges: a backslash
    // before a quote, a trailing backslash that could swallow the closing quote, line breaks, and
    // text shaped like a following token.
    QTest::newRow("plain") << QString() << QStringLiteral("{\"Title\":\"答疑\",\"Url\":\"http://x/\"}");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\"") << QStringLiteral("a \" b \"\" c");
    QTest::newRow("backslash before quote") << QStringLiteral("a\\\"b") << QStringLiteral("\\\\\"");
    QTest::newRow("trailing backslash") << QStringLiteral("C:\\dir\\") << QStringLiteral("\\");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo") << QStringLiteral("\r\n\"Type:9\"\n");
    QTest::newRow("looks like another argument") << QStringLiteral("\" \"ID:5")
                                                 << QStringLiteral("\" \"ShowTime:1\" \"");
    QTest::newRow("empty") << QString() << QString();
}

void tst_TipRequest::roundTrip()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    // Show time -1 and ID 322 check that negative and non-zero numbers survive alongside the text
    // fields.
    const ORBTipRequest request{7, title, content, -1, 322};
    const auto parsed = ORBTipRequest::fromArguments(request.arguments());
    QVERIFY(parsed);
    QCOMPARE(parsed->title, title);
    QCOMPARE(parsed->content, content);
    // The whole request must compare equal, not only the two text fields checked above.
    QVERIFY(*parsed == request);
}

void tst_TipRequest::unquotedArgumentsAreTakenAsGiven()
{
    // Without surrounding quotes a value is taken as written, so the backslashes before the quotes
    // stay in the content instead of being unescaped.
    const auto parsed = ORBTipRequest::fromArguments({QStringLiteral("Type:3"), QStringLiteral("Title:"),
                                                      QStringLiteral("Content:say \\\"hi\\\""),
                                                      QStringLiteral("ShowTime:15000"), QStringLiteral("ID:0")});
    QVERIFY(parsed);
    QCOMPARE(parsed->type, 3);
    QCOMPARE(parsed->content, QStringLiteral("say \\\"hi\\\""));
    QCOMPARE(parsed->showTime, 15000);
}

void tst_TipRequest::incompleteArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A valid full list is built once; each row below cuts it or replaces one of its tokens.
    const QStringList full = ORBTipRequest{0, QString(), QStringLiteral("x"), -1, 0}.arguments();
    QTest::newRow("none") << QStringList();
    // Dropping the fifth token, ID, must be refused, just as an empty ShowTime or a non-numeric
    // Type is.
    QTest::newRow("no ID") << QStringList(full.mid(0, 4));
    QTest::newRow("type not a number") << QStringList(QStringList{QStringLiteral("\"Type:push\"")} + full.mid(1));
    QTest::newRow("show time not a number")
        << QStringList(full.mid(0, 3) + QStringList{QStringLiteral("\"ShowTime:\""), full.at(4)});
}

void tst_TipRequest::incompleteArgumentsAreRefused()
{
    QFETCH(QStringList, arguments);
    QVERIFY(!ORBTipRequest::fromArguments(arguments));
}

QTEST_GUILESS_MAIN(tst_TipRequest)
#include "tst_tiprequest.moc"
