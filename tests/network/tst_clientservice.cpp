/*
 * Drives CWebService against a SampleService that is started once for the whole case and stopped
 * in cleanupTestCase. There is one row per operation and SOAP version. Each row gives the request
 * type, the operation (appended to the service path to form the URL), the parameters, whether the
 * call should succeed, and name/value pairs expected in the parsed result. call() adds the
 * parameters in table order, sends, waits and parses. It then either checks the fault or compares
 * each pair through GetValue.
 */
#include "../service/SampleService.h"
#include "NetworkTestEnvironment.h"
#include "Utf8Texts.h"

#include "network/CWebService.h"

#include <QtTest>

// The socket client against the reference service's client web service:
// every SOAP operation it answers, in SOAP 1.1 and 1.2, read back through
// ParseXmlResult as the query threads read it.
class tst_ClientService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void call_data();
    void call();

private:
    NetworkTestEnvironment m_environment;
    SampleService m_service;
};

namespace {

const QString ServicePath = QStringLiteral("/DERorIdiduva/ClientService.asmx");

// The request record of a push-message query, sent as the text of the
// "Request" parameter.
QString pushRequest(int maxId, int allMaxId, int area)
{
    // The query is an XML document carried inside a string parameter; %1, %2 and %3 fill MaxID,
    // AllMaxID and AreaID, so pushRequest(1, 1, 44) asks for area 44 with both counters at 1.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
                          "<MS_IO_GetMessageVersionListRequest xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\">"
                          "<resultList><MS_IO_GetMessageVersionRequest><MaxID>%1</MaxID><AllMaxID>%2</AllMaxID>"
                          "<SoftType>0</SoftType><MessageType>6</MessageType><AreaID>%3</AreaID><CityID>0</CityID>"
                          "<Version>0.0.0.0</Version><UserName/><SoftName/></MS_IO_GetMessageVersionRequest>"
                          "</resultList></MS_IO_GetMessageVersionListRequest>")
        .arg(maxId)
        .arg(allMaxId)
        .arg(area);
}

} // namespace

using Params = QList<QStringList>;
// Registers the list type so that QTest::addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(Params)

void tst_ClientService::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_service.start());
}

void tst_ClientService::cleanupTestCase()
{
    m_service.stop();
}

void tst_ClientService::call_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<Params>("parameters");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("values");

    // Each parameter is a name, a value and an optional third entry passed to AddParam; for
    // two-entry pairs like these, param.value(2) yields an empty string.
    const QStringList caller{QStringLiteral("GJUserName"), QStringLiteral("800")};
    const QStringList callerPassword{QStringLiteral("GJPassWord"), QStringLiteral("286")};
    // Question rows send UserName and ID, both with Request as their third entry, followed by the
    // two caller pairs.
    const auto question = [&](const QString &user) {
        return Params{{QStringLiteral("UserName"), user, QStringLiteral("Request")},
                      {QStringLiteral("ID"), QStringLiteral("0"), QStringLiteral("Request")},
                      caller, callerPassword};
    };

    const QList<QPair<const char *, int>> versions{{"1.1", CWebService::RequestSoap11},
                                                   {"1.2", CWebService::RequestSoap12}};
    // Every row is added once per SOAP version, so each operation runs twice; the %s in the row
    // name keeps the names distinct.
    for (const auto &version : versions) {
        QTest::addRow("SOAP %s push messages, the first of two", version.first)
            << version.second << QStringLiteral("MS_IF_GetDataInfoVersion")
            << Params{{QStringLiteral("Request"), pushRequest(1, 1, 44)}, caller, callerPassword} << true
            << texts({"ID", "1201", "MessageTitle", "计价软件 5.2 正式发布", "AreaName", "全国"});
        // Only the password value differs from the good row, 287 instead of 286, and the row
        // expects a SOAP fault, hence no values.
        QTest::addRow("SOAP %s push messages, wrong caller", version.first)
            << version.second << QStringLiteral("MS_IF_GetDataInfoVersion")
            << Params{{QStringLiteral("Request"), pushRequest(1, 1, 44)}, caller,
                      {QStringLiteral("GJPassWord"), QStringLiteral("287")}}
            << false << QStringList();
        QTest::addRow("SOAP %s questions and answers", version.first)
            << version.second << QStringLiteral("AQ_IF_GetDataInfo") << question(QStringLiteral("demo")) << true
            << texts({"ID", "301", "Title", "答疑解惑：钢筋算量常见问题汇总"});
        // The search row sends no caller pairs, unlike the push and question rows.
        QTest::addRow("SOAP %s version search", version.first)
            << version.second << QStringLiteral("Client_IF_Search")
            << Params{{QStringLiteral("SoftClassCode"), QStringLiteral("PQA4")},
                      {QStringLiteral("AreaID"), QStringLiteral("4401")}}
            << true << texts({"Version", "4.0.22.310", "FileLength", "318767104", "SoftClassCode", "PQA4"});
    }
}

void tst_ClientService::call()
{
    QFETCH(int, type);
    QFETCH(QString, method);
    QFETCH(Params, parameters);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, values);

    CWebService service;
    // The URL is the service path with the operation name appended as its last segment.
    QVERIFY(service.SetUrl(m_service.url(ServicePath + QLatin1Char('/') + method)));
    QVERIFY(service.SetRequestType(type));
    for (const QStringList &param : qAsConst(parameters))
        service.AddParam(param.at(0), param.at(1), param.value(2));
    QVERIFY(service.SendRequest());
    // The row's flag must match WaitResponse, yet ParseXmlResult must succeed in both cases, so a
    // fault reply is still a parsable body; the raw reply is printed when parsing fails.
    QCOMPARE(service.WaitResponse(), succeeds);
    QVERIFY2(service.ParseXmlResult(), service.GetRawResponse().constData());
    if (!succeeds) {
        // A failing row must report BadResponse and carry the text Fault in the raw reply.
        QCOMPARE(service.GetErrorCode(), int(CWebService::BadResponse));
        QVERIFY(service.GetRawResponse().contains("Fault"));
        return;
    }
    // values holds alternating names and expected texts; stepping by two with index + 1 < size
    // ignores a trailing name with no value.
    for (int index = 0; index + 1 < values.size(); index += 2)
        QCOMPARE(service.GetValue(values.at(index)), values.at(index + 1));
}

QTEST_GUILESS_MAIN(tst_ClientService)
#include "tst_clientservice.moc"
