/*
 * Exercises the SOAP answer parsers and related helpers without a network. Each slot builds a SOAP
 * 1.2 envelope by string concatenation, feeds it to a parser, and compares the items or the JSON
 * they serialize against exact expected text. The data-driven slots pair a _data table with a slot
 * that fetches its columns: badAnswers runs malformed, truncated, odd and very large answers
 * through ORBPushMessageData, and trainingSchedule checks
 * ORBServerQueryService::isTrainingQueryDue against a fixed date. Other slots check the push
 * request XML, the region lookup's page-scraping helpers and the ordering of the training notice.
 * No state is shared between slots; each one builds its own objects.
 */
#include "services/ORBAQData.h"
#include "services/ORBPushMessageData.h"
#include "services/ORBPushMessageRequest.h"
#include "services/ORBRegionCityThread.h"
#include "services/ORBServerQueryService.h"
#include "services/ORBTrainMsgData.h"

#include <QtTest>

namespace {

// Wraps a body fragment in the XML declaration and a soap:Envelope/soap:Body pair. The fragment
// goes in verbatim, so callers must pass already-escaped XML.
QString envelope(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                          "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>")
           + body + QStringLiteral("</soap:Body></soap:Envelope>");
}

// Nests items inside resultList, under the MS_IF_GetDataInfoVersion response and result elements,
// which is the path the push parser reads records from. Items are inserted unescaped.
QString pushAnswer(const QString &items)
{
    return envelope(QStringLiteral("<MS_IF_GetDataInfoVersionResponse xmlns=\"http://tempuri.org/\">"
                                   "<MS_IF_GetDataInfoVersionResult><resultList>")
                    + items + QStringLiteral("</resultList></MS_IF_GetDataInfoVersionResult>"
                                             "</MS_IF_GetDataInfoVersionResponse>"));
}

} // namespace

// The answer records, the message bodies they make, the push request
// document and the training schedule, without a network.
class tst_SoapData : public QObject
{
    Q_OBJECT

private slots:
    void pushMessageBody();
    void questionAnswerBody();
    void trainingBody();
    void pushRequestDocument();
    void badAnswers_data();
    void badAnswers();
    void locationPage();
    void trainingSchedule_data();
    void trainingSchedule();
};

void tst_SoapData::pushMessageBody()
{
    ORBPushMessageData data;
    // The title holds raw quotes and the content an escaped ampersand. The JSON below therefore
    // checks two things: XML entities are decoded (a&amp;b becomes a&b), and quotes are re-escaped
    // for JSON. Empty elements such as UserName must come out as empty strings.
    QVERIFY(data.parse(pushAnswer(QStringLiteral(
        "<MS_IO_MessageVersionInfo><ID>1201</ID><MessageTitle>计价 \"5.2\"</MessageTitle>"
        "<MessageContent>a&amp;b</MessageContent><MessageType>6</MessageType><MessageUrl>http://x/n</MessageUrl>"
        "<AreaID>0</AreaID><CityID>0</CityID><UserName/><AreaName>全国</AreaName><CityName/>"
        "<BeginTime>2024-01-01T00:00:00</BeginTime><EndTime>2030-12-31T23:59:59</EndTime><SoftType>0</SoftType>"
        "<SoftName>计价软件</SoftName><ShowType>8</ShowType><BeginHour>8</BeginHour><EndHour>20</EndHour>"
        "<Version/></MS_IO_MessageVersionInfo>"))));
    QCOMPARE(data.items().size(), 1);
    // Keys appear in alphabetical order, and the exact comparison relies on that. Numeric fields
    // such as ID, ShowType and BeginHour are JSON numbers, not strings.
    QCOMPARE(QString::fromUtf8(data.items().first().toJson()),
             QStringLiteral("{\"AreaID\":0,\"AreaName\":\"全国\",\"BeginHour\":8,\"BeginTime\":\"2024-01-01T00:00:00\","
                            "\"CityID\":0,\"CityName\":\"\",\"EndHour\":20,\"EndTime\":\"2030-12-31T23:59:59\",\"ID\":1201,"
                            "\"MessageContent\":\"a&b\",\"MessageTitle\":\"计价 \\\"5.2\\\"\",\"MessageType\":6,"
                            "\"MessageUrl\":\"http://x/n\",\"ShowType\":8,\"SoftName\":\"计价软件\",\"SoftType\":0,"
                            "\"UserName\":\"\",\"Version\":\"\"}"));
}

void tst_SoapData::questionAnswerBody()
{
    ORBAQData data;
    QVERIFY(data.parse(envelope(QStringLiteral(
        "<AQ_IF_GetDataInfoResponse><AQ_IF_GetDataInfoResult><AQList><AQ_IO_DataInfo><ID>301</ID>"
        "<Title>答疑</Title><Description>锚固</Description><URL>http://x/qa</URL></AQ_IO_DataInfo>"
        "<AQ_IO_DataInfo><Title>second</Title></AQ_IO_DataInfo></AQList></AQ_IF_GetDataInfoResult>"
        "</AQ_IF_GetDataInfoResponse>"))));
    // The second record has no ID, Description or URL yet still counts, so missing elements do not
    // drop a record.
    QCOMPARE(data.items().size(), 2);
    // The JSON holds only Description, Title and Url. The ID element does not appear, and the URL
    // element comes out under the key Url.
    QCOMPARE(data.items().at(0).toJson(), QByteArray("{\"Description\":\"锚固\",\"Title\":\"答疑\",\"Url\":\"http://x/qa\"}"));
    QCOMPARE(data.items().at(1).toJson(), QByteArray("{\"Description\":\"\",\"Title\":\"second\",\"Url\":\"\"}"));
}

void tst_SoapData::trainingBody()
{
    // Each row gets ClassID 5100 plus its row number and a BeginDate whose day is the row number;
    // only row 1 has an EndDate. For example, row 1 gives ClassID 5101, running 2024-07-01 to
    // 2024-07-09.
    QString rows;
    // Seven rows out of order: the notice takes the first five by row.
    for (const int row : {7, 2, 1, 3, 6, 4, 5})
        rows += QStringLiteral("<PXClass><RowIndex>%1</RowIndex><ClassID>%2</ClassID><BeginDate>2024-07-0%1</BeginDate>"
                               "<EndDate>%3</EndDate><ClassName>班%1</ClassName><ClassArea>广州</ClassArea></PXClass>")
                    .arg(row)
                    .arg(5100 + row)
                    .arg(row == 1 ? QStringLiteral("2024-07-09") : QString());
    ORBTrainMsgData data;
    QVERIFY(data.parse(envelope(QStringLiteral("<GetPXClassResponse><GetPXClassResult>") + rows
                                + QStringLiteral("</GetPXClassResult></GetPXClassResponse>"))));
    QCOMPARE(data.items().size(), 7);
    // Row 1 has both dates and is shown as [begin-end], while the others have an empty EndDate and
    // show only [begin]. Rows 6 and 7 are left out, and the order follows RowIndex rather than the
    // order of the XML.
    QCOMPARE(data.noticeJson(),
             QByteArray("[{\"BeginDate\":\"2024-07-01\",\"Class\":\"[2024-07-01-2024-07-09]班1广州\",\"ClassID\":5101},"
                        "{\"BeginDate\":\"2024-07-02\",\"Class\":\"[2024-07-02]班2广州\",\"ClassID\":5102},"
                        "{\"BeginDate\":\"2024-07-03\",\"Class\":\"[2024-07-03]班3广州\",\"ClassID\":5103},"
                        "{\"BeginDate\":\"2024-07-04\",\"Class\":\"[2024-07-04]班4广州\",\"ClassID\":5104},"
                        "{\"BeginDate\":\"2024-07-05\",\"Class\":\"[2024-07-05]班5广州\",\"ClassID\":5105}]"));
    // With no items the notice is an empty byte array, not an empty JSON list.
    QVERIFY(ORBTrainMsgData().noticeJson().isEmpty());
}

void tst_SoapData::pushRequestDocument()
{
    ORBPushMessageRequest request;
    // With no records, toXml returns an empty string rather than a document with an empty list.
    QVERIFY(request.toXml().isEmpty());
    ORBPushMessageRequest::Record record;
    record.maxId = 1202;
    record.allMaxId = 1;
    // WorkbenchMessageType is written as 6 in the MessageType element below.
    record.messageType = ORBPushMessageRequest::WorkbenchMessageType;
    record.areaId = 44;
    record.version = QStringLiteral("0.0.0.0");
    request.records.append(record);
    // Fields not set on the record come out as 0 or as empty elements. The declaration says
    // utf-16, indentation is one space per level, and every line ends with a newline; all of this
    // is compared exactly.
    QCOMPARE(request.toXml(),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                            "<MS_IO_GetMessageVersionListRequest xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
                            " <resultList>\n"
                            "  <MS_IO_GetMessageVersionRequest>\n"
                            "   <MaxID>1202</MaxID>\n   <AllMaxID>1</AllMaxID>\n   <SoftType>0</SoftType>\n"
                            "   <MessageType>6</MessageType>\n   <AreaID>44</AreaID>\n   <CityID>0</CityID>\n"
                            "   <MessageTypeName></MessageTypeName>\n   <AreaName></AreaName>\n"
                            "   <CityName></CityName>\n   <Version>0.0.0.0</Version>\n   <UserName></UserName>\n"
                            "   <SoftName></SoftName>\n"
                            "  </MS_IO_GetMessageVersionRequest>\n"
                            " </resultList>\n"
                            "</MS_IO_GetMessageVersionListRequest>\n"));
}

// Each row gives an answer, whether parse should succeed, the expected item count, and the first
// item's ID and title. The last two are checked only when there are items.
void tst_SoapData::badAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("firstId");
    QTest::addColumn<QString>("firstTitle");

    // Non-XML text, an unclosed element and an envelope with no Body all make parse fail with no
    // items. A Body without the expected response wrapper parses successfully but yields nothing.
    QTest::newRow("not XML") << QStringLiteral("<html>502 Bad Gateway") << false << 0 << 0 << QString();
    QTest::newRow("not closed") << pushAnswer(QStringLiteral("<item><ID>5</ID>")) << false << 0 << 0 << QString();
    QTest::newRow("no body") << QStringLiteral("<soap:Envelope xmlns:soap=\"x\"/>") << false << 0 << 0 << QString();
    QTest::newRow("no wrapper") << envelope(QStringLiteral("<MS_IF_GetDataInfoVersionResponse/>")) << true << 0 << 0
                                << QString();
    // The records here are named item rather than MS_IO_MessageVersionInfo and are still read, so
    // the child element name under resultList does not matter. A record holding only a title keeps
    // 0 for its ID.
    QTest::newRow("missing elements") << pushAnswer(QStringLiteral("<item><MessageTitle>t</MessageTitle></item>"))
                                      << true << 1 << 0 << QStringLiteral("t");
    // Number fields that do not fully parse as integers, including 12abc and 1e9, become 0 rather
    // than a partial value.
    QTest::newRow("numbers that are not") << pushAnswer(QStringLiteral("<item><ID>12abc</ID><AreaID>x</AreaID>"
                                                                       "<ShowType>1e9</ShowType></item>"))
                                          << true << 1 << 0 << QString();
    // Ten thousand records check that a large answer is read completely; the first item's ID is 1.
    QString many;
    for (int i = 1; i <= 10000; ++i)
        many += QStringLiteral("<item><ID>%1</ID></item>").arg(i);
    QTest::newRow("ten thousand items") << pushAnswer(many) << true << 10000 << 1 << QString();
}

void tst_SoapData::badAnswers()
{
    QFETCH(QString, answer);
    QFETCH(bool, parses);
    QFETCH(int, items);
    QFETCH(int, firstId);
    QFETCH(QString, firstTitle);
    ORBPushMessageData data;
    // For broken answers the item count must still match the expected count, which is 0 for every
    // failing row, so a failed parse leaves no partial records behind.
    QCOMPARE(data.parse(answer), parses);
    QCOMPARE(data.items().size(), items);
    if (items > 0) {
        QCOMPARE(data.items().first().id, firstId);
        QCOMPARE(data.items().first().messageTitle, firstTitle);
        // showType is expected to be 0 in every row with items. It is only given a value in the
        // bad-numbers row, where 1e9 must not be read as a number.
        QCOMPARE(data.items().first().showType, 0);
    }
}

void tst_SoapData::locationPage()
{
    // frameAddress returns the iframe's src value, up to its closing quote.
    const QString index = QStringLiteral("<p>您的位置：</p><iframe src=\"http://127.0.0.1:9/ip/city.asp\" width=\"400\">");
    QCOMPARE(ORBRegionCityThread::frameAddress(index), QStringLiteral("http://127.0.0.1:9/ip/city.asp"));
    // Without a closing quote the result is empty, not the rest of the text.
    QCOMPARE(ORBRegionCityThread::frameAddress(QStringLiteral("<iframe src=\"unterminated")), QString());
    // locationText returns the text between the center tags, and an empty string when the page has
    // none.
    QCOMPARE(ORBRegionCityThread::locationText(QStringLiteral("<body><center>广东 深圳</center></body>")),
             QStringLiteral("广东 深圳"));
    QCOMPARE(ORBRegionCityThread::locationText(QStringLiteral("<body>nothing</body>")), QString());
}

void tst_SoapData::trainingSchedule_data()
{
    // trainTipTime is an interval in hours. The stored last date is a yyyy-MM-dd string, or empty
    // when none is stored.
    QTest::addColumn<double>("trainTipTime");
    QTest::addColumn<int>("daysSinceLast");  // -1: no date stored
    QTest::addColumn<bool>("due");
    // The value 0.5 is due even with no stored date. A 72 h interval is due only once the last
    // date is at least three days back, and never when no date is stored. The values 12, 0 and
    // negative are not due even five days on.
    QTest::newRow("every start, fresh profile") << 0.5 << -1 << true;
    QTest::newRow("72 h, two days ago") << 72.0 << 2 << false;
    QTest::newRow("72 h, three days ago") << 72.0 << 3 << true;
    QTest::newRow("72 h, never") << 72.0 << -1 << false;
    QTest::newRow("12 h is less than a day") << 12.0 << 5 << false;
    QTest::newRow("zero") << 0.0 << 5 << false;
    QTest::newRow("negative") << -24.0 << 5 << false;
}

void tst_SoapData::trainingSchedule()
{
    QFETCH(double, trainTipTime);
    QFETCH(int, daysSinceLast);
    QFETCH(bool, due);
    // A fixed today keeps the date arithmetic independent of the clock. The last date is that many
    // days earlier; for example, 3 gives 2024-07-07.
    const QDate today(2024, 7, 10);
    const QString last = daysSinceLast < 0 ? QString() : today.addDays(-daysSinceLast).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(ORBServerQueryService::isTrainingQueryDue(trainTipTime, last, today), due);
}

QTEST_GUILESS_MAIN(tst_SoapData)
#include "tst_soapdata.moc"
