/*
 * Asks a running service on fresh sample data about every endpoint group through curl and checks
 * the answers the client reads. One service serves the whole class, and QtTest runs the slots in
 * declaration order, so later slots see what earlier ones stored. JSON rows are compared as
 * subsets by contains(), after expected() fills {BASE} with the live address. SOAP slots build
 * envelopes with soapCall() and read the results with resultItems(). Several slots also read the
 * files the service writes under the data folder's .state directory.
 */
#include "SampleService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>
#include <QtTest>

// Every endpoint group of orb-service on the sample data, asked with curl
// the way the workbench asks: the answers carry the names the workbench
// reads.
class tst_ServiceEndpoints : public QObject
{
    Q_OBJECT

private slots:
    // A single service serves all slots. Slots that read files under .state rely on earlier slots
    // not writing there; installReportsAreRecorded, for example, expects exactly one line.
    void initTestCase() { QVERIFY(m_service.start()); }
    void cleanupTestCase() { QCOMPARE(m_service.stop(), 0); }
    void workbenchService_data();
    void workbenchService();
    void packagesMatchTheirAnswers();
    void installReportsAreRecorded();
    void updateServiceFiles();
    void soap_data();
    void soap();
    void systemMessages();
    void trainingAndSurveys();
    void signOnRedirect();
    void ipLocation();
    void feedbackUpload();
    void accountApi();
    // Runs after accountApi, which already failed one login each for two names, so this slot uses
    // other names.
    void accountFailuresAreSlowed();
    void accountSoap();
    void usageUpload();

private:
    QJsonObject expected(const QByteArray &json) const;
    QByteArray soapCall(const QString &version, const QString &method, const QString &params) const;
    // The names of the elements that many levels below the method's
    // "…Result" element; each check that the answer is well-formed.
    static QStringList resultItems(const QByteArray &answer, QString *envelopeNamespace, int levels = 2);

    SampleService m_service;
};

// The port is chosen at start, so expected answers write {BASE}, which is replaced by the live
// base address before parsing. An empty or unparsable text gives an empty object, which contains()
// accepts for any object answer.
QJsonObject tst_ServiceEndpoints::expected(const QByteArray &json) const
{
    QByteArray text = json;
    text.replace("{BASE}", m_service.baseUrl().toUtf8());
    return QJsonDocument::fromJson(text).object();
}

void tst_ServiceEndpoints::workbenchService_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // the members that must be there, as given

    // The client's stamp is older than the list's, so the list is offered with its stamp and
    // record id.
    QTest::newRow("channel list: newer one offered")
        << "/api/v1/channel/info?version=5.0.8.581&&tag=2&&updated_at=200001010101" << 200
        << QByteArray(R"({"has_info":true,"url":"{BASE}/channel/channel.ini","updated_at":"202406011030","dbid":7})");
    // The client has the list's own stamp, so nothing is newer and has_info is false.
    QTest::newRow("channel list: current") << "/api/v1/channel/info?version=5.0.8.581&&tag=2&&updated_at=202406011030"
                                           << 200 << QByteArray(R"({"has_info":false})");
    // A stamp that is not digits is refused with 400; rows like this check the status only.
    QTest::newRow("channel list: bad stamp") << "/api/v1/channel/info?version=&&tag=0&&updated_at=yesterday" << 400
                                             << QByteArray();
    QTest::newRow("packages: only the older channel")
        << "/api/v1/channel/check_for_upgrade?version=5.0.8.581&&tag=2&&c_id=1,3&&c_version=1.0.0.0,2.1.0.3" << 200
        << QByteArray(R"({"can_update":true,"channels":[{"c_id":3,"dbid":103,"name":"Pakmon","version":"2.1.0.5"}]})");
    QTest::newRow("packages: all current")
        << "/api/v1/channel/check_for_upgrade?version=5.0.8.581&&tag=2&&c_id=1&&c_version=1.0.0.0" << 200
        << QByteArray(R"({"can_update":false,"channels":[]})");
    // Two ids against one version cannot be paired.
    QTest::newRow("packages: lists of unequal length")
        << "/api/v1/channel/check_for_upgrade?version=&&tag=2&&c_id=1,3&&c_version=1.0.0.1" << 400 << QByteArray();
    QTest::newRow("updater: newer") << "/api/v1/check_for_upgrade/vupdate?version=5.0.0.1&tag=2" << 200
                                    << QByteArray(R"({"can_update":true,"version":"5.1.0.12",
                                                      "url":"{BASE}/tools/vupdate/ORBUpdate-5.1.0.12.zip"})");
    // The client already has the offered version, so there is nothing to update.
    QTest::newRow("updater: current") << "/api/v1/check_for_upgrade/vupdate?version=5.1.0.12&tag=2" << 200
                                      << QByteArray(R"({"can_update":false})");
    QTest::newRow("region dictionary") << "/api/v1/tool/info?code=RegionDict&tag=2&updated_at=190001010101&version=0.0.0.0"
                                       << 200
                                       << QByteArray(R"({"has_info":true,"updated_at":"202405200800","version":"1.0.0.4",
                                                         "url":"{BASE}/tools/RegionDict/RegionDict.zip"})");
    QTest::newRow("strategy engine") << "/api/v1/tool/check_for_upgrade?code=orbstrategy&tag=2&version=0.0.0.0" << 200
                                     << QByteArray(R"({"can_update":true,"version":"2.3.0.7"})");
    // An unknown tool code is not an error; there is just nothing to offer.
    QTest::newRow("unknown tool") << "/api/v1/tool/check_for_upgrade?code=nothing&tag=2&version=0.0.0.0" << 200
                                  << QByteArray(R"({"can_update":false})");
    // The sample data holds three skins; tst_ServiceAdmin's addSkin expects four after adding one.
    QTest::newRow("skin count") << "/api/v1/skin/4/info" << 200 << QByteArray(R"({"result":true,"count":3})");
    // With three skins, page 2 of size 2 holds only the third skin, so the array has exactly one
    // element. The title appears as percent-encoded UTF-8 in both URLs.
    QTest::newRow("skin page 2 of size 2") << "/api/v1/skin/4?page=2&per_page=2" << 200
                                           << QByteArray(R"({"result":true,"skins":[{"title":"暖阳","force_update":false,
                                                "image_url":"{BASE}/skins/%E6%9A%96%E9%98%B3/thumbnail.png",
                                                "download_url":"{BASE}/skins/%E6%9A%96%E9%98%B3/skin.zip"}]})");
    // Page 2 of size 1 is the second skin.
    QTest::newRow("one skin by serial") << "/api/v1/skin/4?page=2&per_page=1" << 200
                                        << QByteArray(R"({"result":true,"skins":[{"title":"星空"}]})");
    QTest::newRow("skin page past the end") << "/api/v1/skin/4?page=9&per_page=10" << 200
                                            << QByteArray(R"({"result":true,"skins":[]})");
    // Pages count from 1.
    QTest::newRow("skin page 0") << "/api/v1/skin/4?page=0&per_page=10" << 400 << QByteArray();
    QTest::newRow("profile: newer page") << "/api/v1/profile?title=version_5.0.8.581&time=190001010101" << 200
                                         << QByteArray(R"({"profile":{"time":"202406011200",
                                              "download":"{BASE}/api/v1/profile/page?title=version_5.0.8.581"}})");
    // The client's page is as new as the service's, so download is an empty string.
    QTest::newRow("profile: cached page current") << "/api/v1/profile?title=version_5.0.8.581&time=202406011200" << 200
                                                  << QByteArray(R"({"profile":{"download":""}})");
}

// Members of expected must be in actual with the same value; objects in
// arrays are compared the same way, element by element.
static bool contains(const QJsonValue &actual, const QJsonValue &expected)
{
    // Extra members in actual are allowed; only expected's members are checked, recursively.
    if (expected.isObject()) {
        const QJsonObject want = expected.toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
            // A key missing from actual fails at once.
            if (!actual.toObject().contains(it.key()) || !contains(actual.toObject().value(it.key()), it.value()))
                return false;
        }
        // An empty expected object still requires actual to be an object.
        return actual.isObject();
    }
    if (expected.isArray()) {
        const QJsonArray want = expected.toArray();
        const QJsonArray have = actual.toArray();
        // Arrays must match in length, so "skins":[] requires an empty list, and one expected
        // element requires exactly one.
        if (!actual.isArray() || have.size() != want.size())
            return false;
        for (int i = 0; i < want.size(); ++i) {
            if (!contains(have.at(i), want.at(i)))
                return false;
        }
        return true;
    }
    // Anything else, whether a string, number, boolean or null, must equal actual.
    return actual == expected;
}

void tst_ServiceEndpoints::workbenchService()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);

    // curl runs without -f, so error statuses come back as well.
    const CurlReply reply = m_service.get(path);
    QCOMPARE(reply.status, status);
    // Error rows check the status only.
    if (status != 200)
        return;
    QVERIFY(reply.header("content-type").startsWith("application/json"));
    const QJsonObject actual = QJsonDocument::fromJson(reply.body).object();
    // The body is printed when the comparison fails.
    QVERIFY2(contains(actual, expected(answer)), reply.body.constData());
}

void tst_ServiceEndpoints::packagesMatchTheirAnswers()
{
    // The channel list names the service's own address, filled in as it is
    // served: its MD5 is that of the bytes the client gets.
    const QJsonObject channelList = m_service.getJson(
        QStringLiteral("/api/v1/channel/info?version=1.0.0.0&&tag=2&&updated_at=200001010101"));
    // The url is absolute and carries the live address. The list file names that address too, so
    // its MD5 must be taken after the address is filled in.
    const CurlReply listFile = m_service.curl().get(channelList.value(QStringLiteral("url")).toString());
    QCOMPARE(listFile.status, 200);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(listFile.body, QCryptographicHash::Md5).toHex()),
             channelList.value(QStringLiteral("md5")).toString());

    // The updater's package is what its MD5 says.
    const QJsonObject updater = m_service.getJson(QStringLiteral("/api/v1/check_for_upgrade/vupdate?version=1.0.0.0&tag=2"));
    const CurlReply package = m_service.curl().get(updater.value(QStringLiteral("url")).toString());
    QCOMPARE(package.status, 200);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Md5).toHex()),
             updater.value(QStringLiteral("md5")).toString());

    // The software manager's package is a 7z archive under a ".zip" name;
    // its program unpacks executable.
    const QJsonObject offer = m_service.getJson(
        QStringLiteral("/api/v1/channel/check_for_upgrade?version=&&tag=2&&c_id=3&&c_version=0.0.0.0"));
    // Only channel 3 is asked for, so the first channel is the software manager's.
    const QJsonObject pakmon = offer.value(QStringLiteral("channels")).toArray().first().toObject();
    const QString url = pakmon.value(QStringLiteral("url")).toString();
    // The name ends in .zip although the content is 7z.
    QVERIFY(url.endsWith(QLatin1String(".zip")));
    const QString saved = m_service.path(QStringLiteral("Pakmon.zip"));
    const CurlReply download = m_service.curl().get(url);
    QCOMPARE(download.status, 200);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(download.body, QCryptographicHash::Md5).toHex()),
             pakmon.value(QStringLiteral("md5")).toString());
    // The first six bytes must be the 7z signature given here.
    QCOMPARE(download.body.left(6), QByteArray("7z\xbc\xaf\x27\x1c", 6));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(download.body);
    file.close();
    const QString unpacked = m_service.path(QStringLiteral("Pakmon"));
    QProcess sevenZip;
    // "x" keeps folders, -bd drops the progress display, -y answers every prompt, and -o takes the
    // folder joined without a space.
    sevenZip.start(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                          QStringLiteral("-o") + unpacked, saved});
    QVERIFY(sevenZip.waitForFinished(30000));
    QCOMPARE(sevenZip.exitCode(), 0);
    QVERIFY(QFileInfo(unpacked + QStringLiteral("/Pakmon")).isExecutable());
    // The execute bit on the program must come from the archive rather than being given to every
    // file.
    QVERIFY(!QFileInfo(unpacked + QStringLiteral("/Pakmon.ini")).isExecutable());

    // A skin's package holds its background at the top level.
    QProcess list;
    // Read straight from the data folder rather than through the service; -Z1 lists one name per
    // line.
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), m_service.dataFolder() + QStringLiteral("/skins/青山/skin.zip")});
    QVERIFY(list.waitForFinished(30000));
    // Names are compared as raw UTF-8 bytes.
    QVERIFY(list.readAllStandardOutput().split('\n').contains(QStringLiteral("青山.png").toUtf8()));
}

void tst_ServiceEndpoints::installReportsAreRecorded()
{
    // An install report is a POST with an empty body and the record id in the query.
    const CurlReply reply = m_service.post(QStringLiteral("/api/v1/channel?dbid=103"), QByteArray(), "text/plain");
    QCOMPARE(reply.status, 200);
    // A non-numeric id is refused, and it must not be recorded either.
    QCOMPARE(m_service.post(QStringLiteral("/api/v1/channel?dbid=abc"), QByteArray(), "text/plain").status, 400);
    QFile records(m_service.dataFolder() + QStringLiteral("/.state/installs.jsonl"));
    QVERIFY(records.open(QIODevice::ReadOnly));
    // trimmed() drops the final newline, so "{...}\n" splits into one element rather than two.
    const QList<QByteArray> lines = records.readAll().trimmed().split('\n');
    // Exactly one line: the report above, none for the refused one, and none from earlier slots.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value(QStringLiteral("dbid")).toInt(), 103);
}

void tst_ServiceEndpoints::updateServiceFiles()
{
    // The server configuration names this service's own address.
    const CurlReply config = m_service.get(QStringLiteral("/ServerConfig.xml"));
    QCOMPARE(config.status, 200);
    // The configuration is a template, and the service replaces its placeholder with its own base
    // address.
    QVERIFY(config.body.contains("key=\"regiondict_url\" value=\"" + m_service.baseUrl().toUtf8() + "/RegionDict.xml\""));
    QVERIFY(!config.body.contains("{{BASE_URL}}"));
    const QByteArray tag = config.header("etag");
    // Sending the tag from the first answer makes the same request answer 304, not modified.
    QCOMPARE(m_service.get(QStringLiteral("/ServerConfig.xml"), {QStringLiteral("-H"),
                           QStringLiteral("If-None-Match: ") + QString::fromLatin1(tag)}).status, 304);

    const CurlReply regions = m_service.get(QStringLiteral("/RegionDict.xml"));
    QCOMPARE(regions.status, 200);
    // The region file is served as UTF-8 with Chinese element names.
    QVERIFY(regions.body.contains(QStringLiteral("<广东><广州 Code=\"4401\" FilialeID=\"44\"/>").toUtf8()));
    QCOMPARE(m_service.get(QStringLiteral("/TrainInfo/TrainProductType.xml")).status, 200);
    QCOMPARE(m_service.get(QStringLiteral("/TrainInfo/GetClassTypes.asp")).status, 200);
    QCOMPARE(m_service.get(QStringLiteral("/tools/RegionDict/RegionDict.zip")).status, 200);
}

QByteArray tst_ServiceEndpoints::soapCall(const QString &version, const QString &method, const QString &params) const
{
    // Any version other than "1.2" produces a SOAP 1.1 envelope.
    const bool soap12 = version == QLatin1String("1.2");
    const QString prefix = soap12 ? QStringLiteral("soap12") : QStringLiteral("soap");
    const QString space = soap12 ? QStringLiteral("http://www.w3.org/2003/05/soap-envelope")
                                 : QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    // params are inserted as given, so callers must escape any text inside them; %1 fills every
    // prefix.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<%1:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:%1=\"%2\">\n    <%1:Body>\n        "
                          "<%3 xmlns=\"http://tempuri.org/\">%4</%3>\n    </%1:Body>\n</%1:Envelope>\n")
        .arg(prefix, space, method, params)
        .toUtf8();
}

QStringList tst_ServiceEndpoints::resultItems(const QByteArray &answer, QString *envelopeNamespace, int levels)
{
    QStringList items;
    // A streaming read over the whole answer; depth counts the elements currently open.
    QXmlStreamReader xml(answer);
    int resultDepth = -1;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1)
                *envelopeNamespace = xml.namespaceUri().toString();
            // The body must carry the literal prefix "soap" for either SOAP version.
            if (depth == 2 && xml.qualifiedName() != QLatin1String("soap:Body"))
                return {QStringLiteral("no soap:Body")};
            // Only the first element whose name ends in "Result" counts; later ones, at any depth,
            // go to the else branch like any other element.
            if (xml.name().endsWith(QLatin1String("Result")) && resultDepth < 0)
                resultDepth = depth;
            else if (resultDepth > 0 && depth == resultDepth + levels)
                items.append(xml.name().toString());
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Errors come back as a one-item list, so the QCOMPARE that follows prints the reason.
    if (xml.hasError())
        return {QStringLiteral("malformed: ") + xml.errorString()};
    return items;
}

void tst_ServiceEndpoints::soap_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("items");

    // The request document is itself XML, so it is escaped into the text of Request, for example
    // "<MaxID>" becomes "&lt;MaxID&gt;", and the caller credentials follow it.
    const auto pushRequest = [](int maxId, int allMaxId, int area) -> QString {
        const QString document = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<MS_IO_GetMessageVersionListRequest xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<resultList><MS_IO_GetMessageVersionRequest><MaxID>%1</MaxID><AllMaxID>%2</AllMaxID><SoftType>0</SoftType>"
            "<MessageType>6</MessageType><AreaID>%3</AreaID><CityID>0</CityID><MessageTypeName/><AreaName/><CityName/>"
            "<Version>0.0.0.0</Version><UserName/><SoftName/></MS_IO_GetMessageVersionRequest></resultList>"
            "</MS_IO_GetMessageVersionListRequest>").arg(maxId).arg(allMaxId).arg(area);
        return QStringLiteral("<Request>") + document.toHtmlEscaped()
            + QStringLiteral("</Request><GJUserName>800</GJUserName><GJPassWord>286</GJPassWord>");
    };
    // Two items with the same name, one per message.
    const QStringList twoMessages{QStringLiteral("MS_IO_MessageVersionInfo"), QStringLiteral("MS_IO_MessageVersionInfo")};
    // Area 44 gets its regional message and the national one.
    QTest::newRow("push 1.2: area 44 gets both") << "1.2" << "MS_IF_GetDataInfoVersion" << pushRequest(1, 1, 44) << 200
                                                 << twoMessages;
    QTest::newRow("push 1.1: area 11 gets the national one") << "1.1" << "MS_IF_GetDataInfoVersion"
                                                             << pushRequest(1, 1, 11) << 200
                                                             << QStringList{QStringLiteral("MS_IO_MessageVersionInfo")};
    // MaxID and AllMaxID at or above the sample's messages, so nothing is newer.
    QTest::newRow("push: nothing newer") << "1.2" << "MS_IF_GetDataInfoVersion" << pushRequest(1202, 1201, 44) << 200
                                         << QStringList();
    // One changed digit in the password gives a SOAP fault with status 500.
    QTest::newRow("push: wrong caller") << "1.1" << "MS_IF_GetDataInfoVersion"
                                        << pushRequest(1, 1, 44).replace(QLatin1String(">286<"), QLatin1String(">287<"))
                                        << 500 << QStringList();
    // %1 is the user name; empty means no user.
    const QString answers = QStringLiteral("<Request><Title/><Description/><UserName>%1</UserName><ID>0</ID><URL/>"
                                           "<ShowType>0</ShowType><BeginHour>0</BeginHour><EndHour>0</EndHour></Request>"
                                           "<GJUserName>800</GJUserName><GJPassWord>286</GJPassWord>");
    // The named user gets their own answer and the one for everybody, two items.
    QTest::newRow("Q&A 1.1: the user's and everybody's") << "1.1" << "AQ_IF_GetDataInfo" << answers.arg(QStringLiteral("demo"))
                                                         << 200
                                                         << QStringList{QStringLiteral("AQ_IO_DataInfo"), QStringLiteral("AQ_IO_DataInfo")};
    QTest::newRow("Q&A 1.2: no user") << "1.2" << "AQ_IF_GetDataInfo" << answers.arg(QString()) << 200
                                      << QStringList{QStringLiteral("AQ_IO_DataInfo")};
    QTest::newRow("version search") << "1.2" << "Client_IF_Search"
                                    << "<SoftClassCode>PQA4</SoftClassCode><AreaID>4401</AreaID>" << 200
                                    << QStringList{QStringLiteral("Client_IO_SearchResultInfo")};
    // An unknown method is refused with 400.
    QTest::newRow("unknown method 1.2") << "1.2" << "Nothing" << QString() << 400 << QStringList();
}

void tst_ServiceEndpoints::soap()
{
    QFETCH(QString, version);
    QFETCH(QString, method);
    QFETCH(QString, params);
    QFETCH(int, status);
    QFETCH(QStringList, items);

    // SOAP 1.1 names the method in the SOAPAction header; 1.2 requests are sent without that
    // header.
    QStringList headers{QStringLiteral("-H"), QStringLiteral("SOAPAction: \"http://tempuri.org/") + method + QLatin1Char('"')};
    const CurlReply reply = m_service.post(QStringLiteral("/DERorIdiduva/ClientService.asmx"),
                                           soapCall(version, method, params), "text/xml; charset=utf-8",
                                           version == QLatin1String("1.1") ? headers : QStringList());
    QCOMPARE(reply.status, status);
    // Faults also declare UTF-8.
    QVERIFY(reply.header("content-type").contains("charset=utf-8"));
    QVERIFY(reply.body.startsWith("<?xml version"));
    QString envelopeNamespace;
    const QStringList found = resultItems(reply.body, &envelopeNamespace);
    // The envelope version of every answer, faults included, follows the request's version.
    QCOMPARE(envelopeNamespace, version == QLatin1String("1.2") ? QStringLiteral("http://www.w3.org/2003/05/soap-envelope")
                                                                : QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"));
    if (status == 200) {
        QCOMPARE(found, items);
        QVERIFY(!reply.body.contains("{{BASE_URL}}"));
    } else {
        // Error answers must be SOAP faults, not bare status codes.
        QVERIFY(reply.body.contains("Fault"));
    }

    // Each row also checks that a body that is XML but not SOAP is refused with 400.
    QCOMPARE(m_service.post(QStringLiteral("/DERorIdiduva/ClientService.asmx"), "<not-soap/>", "text/xml").status, 400);
}

void tst_ServiceEndpoints::systemMessages()
{
    const CurlReply reply = m_service.get(QStringLiteral("/u/u/sys_msg?UserName=demo&BeginTime=2024-01-01%2000:00:00"));
    QCOMPARE(reply.status, 200);
    // The workbench cuts the array out by these markers and takes the first
    // element as the newest.
    const int first = reply.body.indexOf("[{\"");
    const int last = reply.body.lastIndexOf("\"}]");
    QVERIFY(first >= 0 && last > first);
    // last + 3 takes in the whole three-character marker. With "[{\"" at 10 and "\"}]" at 90, the
    // slice is 83 bytes, from 10 to 92.
    const QJsonArray messages = QJsonDocument::fromJson(reply.body.mid(first, last + 3 - first)).array();
    QCOMPARE(messages.size(), 2);
    // The first element must be the newest message.
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("CreateDate")).toString(),
             QStringLiteral("2024-06-02T09:30:00+08:00"));
    QVERIFY(messages.at(0).toObject().value(QStringLiteral("Title")).toString().startsWith(QStringLiteral("版本找回")));
    // toInt(-1) turns a missing or non-numeric Status into -1, so only a real 0 passes.
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("Status")).toInt(-1), 0);

    // A BeginTime equal to the newest message's time gives no array, so only strictly later
    // messages count.
    const CurlReply later = m_service.get(QStringLiteral("/u/u/sys_msg?UserName=demo&BeginTime=2024-06-02%2009:30:00"));
    QVERIFY(!later.body.contains("[{\""));
    const CurlReply other = m_service.get(QStringLiteral("/u/u/sys_msg?UserName=someone&BeginTime=2024-01-01%2000:00:00"));
    QCOMPARE(QJsonDocument::fromJson(other.body).object().value(QStringLiteral("total")).toInt(), 1);
    // A BeginTime that is not a time is refused.
    QCOMPARE(m_service.get(QStringLiteral("/u/u/sys_msg?UserName=demo&BeginTime=now")).status, 400);
}

void tst_ServiceEndpoints::trainingAndSurveys()
{
    const CurlReply classes = m_service.get(QStringLiteral("/TrainInfo/GetPXClass.asp?org=4401"));
    QCOMPARE(classes.status, 200);
    QString space;
    // With levels 1, the class elements sit directly under the result element.
    QCOMPARE(resultItems(classes.body, &space, 1), (QStringList{QStringLiteral("PXClass"), QStringLiteral("PXClass")}));
    QVERIFY(classes.body.contains("<GetPXClassResponse") && classes.body.contains("<ClassID>5101</ClassID>"));
    // Without org, the request is refused.
    QCOMPARE(m_service.get(QStringLiteral("/TrainInfo/GetPXClass.asp")).status, 400);

    // The sample notice is unread but older than the "new" window.
    const CurlReply unread = m_service.get(QStringLiteral("/pxinfos/not_read_by_user?id=10001"));
    QCOMPARE(unread.status, 200);
    QXmlStreamReader xml(unread.body);
    // The first call enters the root element, and the second enters the first pxinfo.
    QVERIFY(xml.readNextStartElement() && xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("pxinfo"));
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("id"));
    QCOMPARE(xml.readElementText(), QStringLiteral("71"));
    const CurlReply fresh = m_service.get(QStringLiteral("/pxinfos/new_by_user?id=10001"));
    QCOMPARE(fresh.status, 200);
    // Still a well-formed document, but with no entries.
    QVERIFY(fresh.body.startsWith("<?xml version") && !fresh.body.contains("<id>"));
    QCOMPARE(m_service.get(QStringLiteral("/pxinfos/new_by_user?id=x")).status, 400);

    const QJsonObject survey = m_service.getJson(QStringLiteral("/survey.do?name=demo"));
    QCOMPARE(survey.value(QStringLiteral("issur")).toString(), QStringLiteral("1"));
    // The survey url names the live address.
    QCOMPARE(survey.value(QStringLiteral("url")).toString(), m_service.url(QStringLiteral("/survey/2024-zhiliang/index.html")));
    const CurlReply result = m_service.get(QStringLiteral("/getResult.do?source=2&area=%E5%B9%BF%E4%B8%9C&branch=44&orbusername=demo&productinfo=%5B%5D"));
    QCOMPARE(result.status, 200);
    // The answer is a plain URL text that carries the query on.
    QVERIFY(result.body.startsWith(m_service.url(QStringLiteral("/survey/2024-zhiliang/index.html?source=2&area=")).toUtf8()));
    // Following that URL must reach the survey page.
    QCOMPARE(m_service.curl().get(QString::fromUtf8(result.body)).status, 200);
}

void tst_ServiceEndpoints::signOnRedirect()
{
    const QString target = m_service.url(QStringLiteral("/VUZ_M_Sys_Point.exml"));
    // The target is percent-encoded as a query value.
    const CurlReply reply = m_service.get(QStringLiteral("/u/go.html?go=") + QString::fromLatin1(QUrl::toPercentEncoding(target)));
    QCOMPARE(reply.status, 302);
    // Location is the target unchanged.
    QCOMPARE(reply.header("location"), target.toUtf8());
    QCOMPARE(m_service.curl().get(target).status, 200);
    // Never a way out to somebody else's site.
    QCOMPARE(m_service.get(QStringLiteral("/u/go.html?go=http%3A%2F%2Fevil.example%2F")).status, 400);
    // A missing target is refused as well.
    QCOMPARE(m_service.get(QStringLiteral("/u/go.html")).status, 400);
}

void tst_ServiceEndpoints::ipLocation()
{
    const CurlReply index = m_service.get(QStringLiteral("/ip/index.html"));
    const QByteArray marker("<iframe src=\"");
    const int at = index.body.indexOf(marker);
    QVERIFY(at >= 0);
    // A slice from just after the marker to the next quote, which is the iframe's src value.
    const QByteArray address = index.body.mid(at + marker.size(), index.body.indexOf('"', at + marker.size()) - at - marker.size());
    // The frame names the service's own address.
    QVERIFY(address.startsWith(m_service.baseUrl().toUtf8()));
    const CurlReply page = m_service.curl().get(QString::fromLatin1(address));
    QVERIFY(page.body.contains(QStringLiteral("广东 深圳</center>").toUtf8()));
}

void tst_ServiceEndpoints::feedbackUpload()
{
    // The workbench's own framing: boundary 7dd581970746, a picture part
    // whose file name is a path of the user's machine.
    const QByteArray boundary("7dd581970746");
    // One form-data field; the caller adds the final boundary.
    const auto part = [&boundary](const QByteArray &name, const QByteArray &value) -> QByteArray {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    // The fields, then the picture part, then the closing boundary "--" + boundary + "--".
    const auto form = [&](const QByteArray &picture) -> QByteArray {
        return part("FORM_VIEW_STATE", "dDwtMTA4NzY=") + part("__UserID", "10001") + part("__SuggestClassID", "产品建议")
            + part("__SuggestContent", "希望增加批量导出。")
            + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"__PicUrl\"; filename=\"C:/Users/demo/../../桌面/截图.png\"\r\n"
            "Content-Type: image/pjpeg\r\n\r\n" + picture + "\r\n--" + boundary + "--";
    };
    const QByteArray type = "multipart/form-data; boundary=" + boundary;
    // The picture bytes are arbitrary; this test does not check the part's declared type.
    const CurlReply reply = m_service.post(QStringLiteral("/Apply.cxml"), form("\x89PNG picture bytes"), type);
    QCOMPARE(reply.status, 200);

    const QDir feedback(m_service.dataFolder() + QStringLiteral("/.state/feedback"));
    const QStringList entries = feedback.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One folder per stored upload, and only this one so far.
    QCOMPARE(entries.size(), 1);
    QFile fields(feedback.filePath(entries.first() + QStringLiteral("/fields.json")));
    QVERIFY(fields.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(fields.readAll()).object();
    QCOMPARE(record.value(QStringLiteral("__SuggestContent")).toString(), QStringLiteral("希望增加批量导出。"));
    // The file name is kept as text exactly as sent; the bytes are read back from the fixed name
    // "picture" in the upload's folder.
    QCOMPARE(record.value(QStringLiteral("pictureName")).toString(), QStringLiteral("C:/Users/demo/../../桌面/截图.png"));
    QFile picture(feedback.filePath(entries.first() + QStringLiteral("/picture")));
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(picture.readAll(), QByteArray("\x89PNG picture bytes"));

    // A 3 MiB picture is refused as too large.
    QCOMPARE(m_service.post(QStringLiteral("/Apply.cxml"), form(QByteArray(3 * 1024 * 1024, 'p')), type).status, 413);
    // A form without the picture and the other fields is refused.
    QCOMPARE(m_service.post(QStringLiteral("/Apply.cxml"), part("__UserID", "1") + "--" + boundary + "--", type).status, 400);
    // Neither refused upload left a folder behind.
    QCOMPARE(feedback.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void tst_ServiceEndpoints::accountApi()
{
    const QByteArray json("application/json");
    const CurlReply login = m_service.post(QStringLiteral("/api/account/v1/login"),
                                           QByteArray("{\"username\":\"demo\",\"password\":\"") + SampleService::DemoPassword + "\"}", json);
    QCOMPARE(login.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(login.body).object();
    const QString ticket = answer.value(QStringLiteral("tgt")).toString();
    // Tickets start with "TGT-" and are longer than 60 characters.
    QVERIFY(ticket.startsWith(QLatin1String("TGT-")) && ticket.size() > 60);
    QCOMPARE(answer.value(QStringLiteral("user")).toObject().value(QStringLiteral("UserName")).toString(), QStringLiteral("demo"));
    QVERIFY(answer.value(QStringLiteral("expires_in")).toInt() > 0);

    // The ticket goes in an Authorization Bearer header.
    const auto user = [this](const QString &tgt) {
        return m_service.get(QStringLiteral("/api/account/v1/user"), {QStringLiteral("-H"), QStringLiteral("Authorization: Bearer ") + tgt});
    };
    const CurlReply data = user(ticket);
    QCOMPARE(data.status, 200);
    // Point comes back as a string.
    QCOMPARE(QJsonDocument::fromJson(data.body).object().value(QStringLiteral("user")).toObject().value(QStringLiteral("Point")).toString(),
             QStringLiteral("1280"));

    const CurlReply renewed = m_service.post(QStringLiteral("/api/account/v1/tgt/renew"), "{\"tgt\":\"" + ticket.toUtf8() + "\"}", json);
    QCOMPARE(renewed.status, 200);
    const QString second = QJsonDocument::fromJson(renewed.body).object().value(QStringLiteral("tgt")).toString();
    // Renewal gives a new ticket and retires the old one.
    QVERIFY(second != ticket);
    QCOMPARE(user(ticket).status, 401);
    QCOMPARE(user(second).status, 200);
    QCOMPARE(m_service.post(QStringLiteral("/api/account/v1/logout"), "{\"tgt\":\"" + second.toUtf8() + "\"}", json).status, 200);
    // After logout, the ticket no longer works.
    QCOMPARE(user(second).status, 401);

    // Wrong password and unknown user: the same answer.
    const CurlReply wrong = m_service.post(QStringLiteral("/api/account/v1/login"), "{\"username\":\"demo\",\"password\":\"nope\"}", json);
    const CurlReply unknown = m_service.post(QStringLiteral("/api/account/v1/login"), "{\"username\":\"nobody\",\"password\":\"nope\"}", json);
    QCOMPARE(wrong.status, 401);
    QCOMPARE(unknown.status, wrong.status);
    QCOMPARE(unknown.body, wrong.body);

    // No password in the clear anywhere the service writes.
    QFile users(m_service.dataFolder() + QStringLiteral("/.state/users.json"));
    QVERIFY(users.open(QIODevice::ReadOnly));
    const QByteArray stored = users.readAll();
    QVERIFY(!stored.contains(SampleService::DemoPassword));
    // The stored password is a PBKDF2-SHA256 hash, marked by its prefix.
    QVERIFY(stored.contains("pbkdf2-sha256$"));
    // Neither the group nor others may read the file.
    QCOMPARE(users.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile log(m_service.logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The request log must not hold the password either, even though login bodies carried it.
    QVERIFY(!log.readAll().contains(SampleService::DemoPassword));
}

void tst_ServiceEndpoints::accountFailuresAreSlowed()
{
    const QByteArray json("application/json");
    const auto attempt = [&](const QByteArray &name) {
        return m_service.post(QStringLiteral("/api/account/v1/login"), "{\"username\":\"" + name + "\",\"password\":\"guess\"}", json);
    };
    // Each name fails three times with 401. The fourth try is answered with 429 and a Retry-After
    // of at least one second.
    for (const QByteArray &name : {QByteArray("wang"), QByteArray("demo2")}) {
        for (int i = 0; i < 3; ++i)
            QCOMPARE(attempt(name).status, 401);
        const CurlReply slowed = attempt(name);
        QCOMPARE(slowed.status, 429);
        QVERIFY(slowed.header("retry-after").toInt() >= 1);
    }
    // Another name is not held up by them.
    QCOMPARE(attempt("li").status, 401);
}

void tst_ServiceEndpoints::accountSoap()
{
    const auto call = [this](const QString &password) {
        // The password is escaped so that characters such as < or & cannot break the envelope.
        const QString params = QStringLiteral("<userName>demo</userName><loginUserName>demo</loginUserName><password>%1</password>")
                                   .arg(password.toHtmlEscaped());
        return m_service.post(QStringLiteral("/service.asmx"), soapCall(QStringLiteral("1.2"), QStringLiteral("GetUserInfoAndWorkByUserName"), params),
                              "text/xml; charset=utf-8");
    };
    const CurlReply known = call(QString::fromLatin1(SampleService::DemoPassword));
    QCOMPARE(known.status, 200);
    // A known password gives a result element with children.
    QVERIFY(known.body.contains("<GetUserInfoAndWorkByUserNameResult><"));
    QVERIFY(known.body.contains(QStringLiteral("<CompanyName>示例建设工程咨询有限公司</CompanyName>").toUtf8()));
    QVERIFY(known.body.contains("<VipFlag>vip_base</VipFlag>"));

    const CurlReply refused = call(QStringLiteral("wrong"));
    // A wrong password is not an HTTP error: the status is 200 with an empty result element.
    QCOMPARE(refused.status, 200);
    QVERIFY(refused.body.contains("<GetUserInfoAndWorkByUserNameResult></GetUserInfoAndWorkByUserNameResult>"));
}

void tst_ServiceEndpoints::usageUpload()
{
    // Newline-delimited JSON, one record per line.
    const QByteArray records = "{\"userName\":\"demo\",\"productName\":\"ORB\",\"funcName\":\"选项设置\",\"tags\":\"手动操作;\"}\n"
                               "{\"userName\":\"demo\",\"productName\":\"ORB\",\"funcName\":\"登录成功\",\"tags\":\"自动发送;\"}\n";
    const CurlReply stored = m_service.post(QStringLiteral("/api/usage/v1/records"), records, "application/x-ndjson");
    QCOMPARE(stored.status, 200);
    QCOMPARE(QJsonDocument::fromJson(stored.body).object().value(QStringLiteral("stored")).toInt(), 2);
    // One bad line refuses the whole batch.
    QCOMPARE(m_service.post(QStringLiteral("/api/usage/v1/records"), records + "not json\n", "application/x-ndjson").status, 400);

    QFile file(m_service.dataFolder() + QStringLiteral("/.state/usage/records.jsonl"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    // Two lines: the refused batch stored none of its records, not even its two valid ones.
    QCOMPARE(lines.size(), 2);
    // Records keep their order.
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(QStringLiteral("funcName")).toString(), QStringLiteral("登录成功"));
}

// A QCoreApplication is needed by ServiceProcess::program().
QTEST_GUILESS_MAIN(tst_ServiceEndpoints)
#include "tst_serviceendpoints.moc"
