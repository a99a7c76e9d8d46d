/*
 * Drives CWebService against a loopback peer whose scripted reply is set per test, and compares
 * the exact request bytes and how each kind of response is read, decoded and judged. Expected
 * request headers carry %PORT% and %LEN% placeholders, filled in once the peer's port and the body
 * length are known. Replies can come in pieces with pauses, be held open or be endless, which
 * exercises reading by Content-Length, by end of connection and by time-out. Compressed bodies are
 * built here with zlib. Further tests cover URL checks, connect failures, size limits, and masking
 * of secrets in plain text and in the trace.
 */
#include "LoopbackHttpPeer.h"
#include "NetworkTestEnvironment.h"
#include "Utf8Texts.h"

#include "core/ORBRegistryRoots.h"
#include "core/ORBServiceHosts.h"
#include "network/CWebService.h"
#include "network/SecretMask.h"
#include "platform/LocalCodePage.h"
#include "platform/RegistrySettings.h"

#include <QElapsedTimer>
#include <QtTest>

#include <zlib.h>

using Params = QList<QStringList>;
// Lets a list of parameters be a test-data column.
Q_DECLARE_METATYPE(Params)

namespace {

// Only the status line, without its line break, so rows can append their own headers.
const QByteArray Ok = QByteArrayLiteral("HTTP/1.1 200 OK");

// data deflated by zlib: windowBits 15 + 16 makes gzip, 15 zlib, -15 raw.
QByteArray compressed(const QByteArray &data, int windowBits)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream {};
    // windowBits picks the wrapper as described above; memory level 8 is zlib's default.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper bound for the whole output, so one deflate call with Z_FINISH
    // fits, and the buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Builds a 200 reply with the given Content-Encoding. Content-Length is the encoded size, since
// the length counts bytes on the wire, not decoded bytes.
QByteArray encodedResponse(const QByteArray &coding, const QByteArray &body)
{
    return LoopbackHttpPeer::response(Ok, "Content-Encoding: " + coding + "\r\nContent-Length: "
                                              + QByteArray::number(body.size()) + "\r\n",
                                      body);
}

// Each parameter as name, value and, when there is one, parent.
Params params(std::initializer_list<std::initializer_list<const char *>> list)
{
    Params result;
    for (const auto &param : list)
        result.append(texts(param));
    return result;
}

// The exact header of a GET as the client writes it: no space after Host:, no Accept-Encoding,
// ending in the blank line with no body.
QByteArray getHeader(const QByteArray &target)
{
    return "GET " + target
        + " HTTP/1.1\r\nHost:127.0.0.1:%PORT%\r\n"
          "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0\r\n"
          "Accept-Language: zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3\r\n"
          "Connection: keep-alive\r\n\r\n";
}

// Unlike a GET, a POST asks for gzip or deflate and carries Content-Type and Content-Length.
// extraLine, such as SOAPAction, comes last, before the blank line.
QByteArray postHeader(const QByteArray &target, const QByteArray &contentType, const QByteArray &extraLine = {})
{
    return "POST " + target
        + " HTTP/1.1\r\nHost:127.0.0.1:%PORT%\r\n"
          "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0\r\n"
          "Accept-Language: zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3\r\n"
          "Accept-Encoding: gzip, deflate\r\n"
          "Connection: keep-alive\r\n"
          "Content-Type: "
        + contentType + "\r\nContent-Length:%LEN%\r\n" + extraLine + "\r\n";
}

// method is the already indented method element, so SOAP rows differ only in prefix, namespace and
// method.
QByteArray envelope(const QByteArray &prefix, const QByteArray &envelopeNamespace, const QByteArray &method)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + prefix
        + ":Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:"
        + prefix + "=\"" + envelopeNamespace + "\">\n    <" + prefix + ":Body>\n" + method + "    </" + prefix
        + ":Body>\n</" + prefix + ":Envelope>\n";
}

const QByteArray Soap11Namespace = QByteArrayLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QByteArray Soap12Namespace = QByteArrayLiteral("http://www.w3.org/2003/05/soap-envelope");

} // namespace

class tst_WebService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestBytes_data();
    void requestBytes();
    void multipartUpload();
    void lineBreakInQueryIsRefused();

    void responses_data();
    void responses();
    void xmlResults();

    void badUrls_data();
    void badUrls();
    void unreachablePort();

    void hostilePeers_data();
    void hostilePeers();

    void secretMask_data();
    void secretMask();
    void traceHidesSecrets_data();
    void traceHidesSecrets();

private:
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_peer.port()).arg(path);
    }
    // Expected headers carry %PORT% because the peer's port is chosen at run time.
    QByteArray withPort(QByteArray text) const { return text.replace("%PORT%", QByteArray::number(m_peer.port())); }
    static void addParams(CWebService *service, const Params &list);

    NetworkTestEnvironment m_environment;
    LoopbackHttpPeer m_peer;
};

void tst_WebService::initTestCase()
{
    QVERIFY(m_environment.setUp());
    QVERIFY(m_peer.isListening());
}

void tst_WebService::init()
{
    // Each test starts with a plain 2-byte ok reply, so tests that set no reply of their own still
    // get a valid response.
    LoopbackHttpPeer::Reply reply;
    reply.pieces = {LoopbackHttpPeer::response(Ok, "Content-Length: 2\r\n", "ok")};
    m_peer.setReply(reply);
}

void tst_WebService::addParams(CWebService *service, const Params &list)
{
    // value() returns an empty string past the end of the list, so a two-entry parameter passes an
    // empty parent.
    for (const QStringList &param : list)
        service->AddParam(param.value(0), param.value(1), param.value(2));
}

void tst_WebService::requestBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Params>("parameters");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expectedHeader");
    QTest::addColumn<QByteArray>("expectedBody");

    const QByteArray form = "application/x-www-form-urlencoded";
    const QByteArray xml = "text/xml; charset=utf-8";
    const Params twoParams = params({{"a", "1"}, {"b", "2"}});
    const QString searchPath = QStringLiteral("/DERorIdiduva/ClientService.asmx/Client_IF_Search");

    QTest::newRow("get without parameters sends no ?")
        << int(CWebService::RequestGet) << QStringLiteral("/api/list") << Params() << QString()
        << getHeader("/api/list") << QByteArray();
    // The pairs are joined by &, with none after the last, giving ?a=1&b=2.
    QTest::newRow("get drops the trailing &")
        << int(CWebService::RequestGet) << QStringLiteral("/api/list") << twoParams << QString()
        << getHeader("/api/list?a=1&b=2") << QByteArray();
    // Values go out without further encoding, so %20 stays as written, and a parameter with an
    // empty name is left out.
    QTest::newRow("get sends values as given")
        << int(CWebService::RequestGet) << QStringLiteral("/api/list") << params({{"q", "a%20b"}, {"", "ignored"}})
        << QString() << getHeader("/api/list?q=a%20b") << QByteArray();
    QTest::newRow("form post drops the trailing &")
        << int(CWebService::RequestFormPost) << QStringLiteral("/api/form") << twoParams << QString()
        << postHeader("/api/form", form) << QByteArray("a=1&b=2");
    QTest::newRow("form post without parameters")
        << int(CWebService::RequestFormPost) << QStringLiteral("/api/form") << Params() << QString()
        << postHeader("/api/form", form) << QByteArray();
    // A body passed to SendRequest is sent instead of the parameters, converted to the local code
    // page, so the expected bytes come from that same conversion.
    QTest::newRow("form post with a body of the caller's, in the local code page")
        << int(CWebService::RequestFormPost) << QStringLiteral("/api/form") << twoParams
        << QStringLiteral("name=钢筋") << postHeader("/api/form", form)
        << QByteArray("name=") + LocalCodePage::fromUnicode(QStringLiteral("钢筋"));
    QTest::newRow("soap 1.1 posts to the service with SOAPAction")
        << int(CWebService::RequestSoap11) << searchPath << params({{"userId", "42"}, {"keyword", "钢筋 <&>"}})
        << QString()
        << postHeader("/DERorIdiduva/ClientService.asmx", xml,
                      "SOAPAction: \"http://tempuri.org/Client_IF_Search\"\r\n")
        << envelope("soap", Soap11Namespace,
                    "        <Client_IF_Search xmlns=\"http://tempuri.org/\">\n"
                    "            <userId>42</userId>\n"
                    "            <keyword>"
                        + QStringLiteral("钢筋").toUtf8()
                        + " &lt;&amp;&gt;</keyword>\n"
                          "        </Client_IF_Search>\n");
    // b and c, both with parent group, sit inside one group element, indented one level deeper
    // than a.
    QTest::newRow("soap 1.2 with grouped parameters")
        << int(CWebService::RequestSoap12) << QStringLiteral("/Svc/Service.asmx/MS_IF_GetDataInfoVersion")
        << params({{"a", "1"}, {"b", "2", "group"}, {"c", "3", "group"}}) << QString()
        << postHeader("/Svc/Service.asmx", xml)
        << envelope("soap12", Soap12Namespace,
                    "        <MS_IF_GetDataInfoVersion xmlns=\"http://tempuri.org/\">\n"
                    "            <a>1</a>\n"
                    "            <group>\n"
                    "                <b>2</b>\n"
                    "                <c>3</c>\n"
                    "            </group>\n"
                    "        </MS_IF_GetDataInfoVersion>\n");
    // With no parameters, the method element is written self-closed.
    QTest::newRow("soap 1.2 without parameters")
        << int(CWebService::RequestSoap12) << QStringLiteral("/Svc/Service.asmx/Ping") << Params() << QString()
        << postHeader("/Svc/Service.asmx", xml)
        << envelope("soap12", Soap12Namespace, "        <Ping xmlns=\"http://tempuri.org/\"/>\n");
}

void tst_WebService::requestBytes()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(Params, parameters);
    QFETCH(QString, body);
    QFETCH(QByteArray, expectedHeader);
    QFETCH(QByteArray, expectedBody);

    CWebService service;
    QVERIFY(service.SetUrl(url(path)));
    // type arrives as an int from the data column and is passed on as it is.
    QVERIFY(service.SetRequestType(type));
    addParams(&service, parameters);
    QVERIFY(service.SendRequest(body));
    QVERIFY(service.WaitResponse());
    QCOMPARE(service.GetErrorCode(), 0);
    QCOMPARE(service.GetResponseText(), QStringLiteral("ok"));

    // %LEN% becomes the body's byte count, for example 7 for a=1&b=2.
    const QByteArray header = withPort(expectedHeader).replace("%LEN%", QByteArray::number(expectedBody.size()));
    // The whole request is compared, so any change in header order, spacing or encoding fails
    // here.
    QCOMPARE(m_peer.request(), header + expectedBody);
}

void tst_WebService::multipartUpload()
{
    // The expected Referer is this service-site setting followed by the request path, so the
    // setting is written before the upload.
    RegistrySettings(ORBRegistryRoots::Services)
        .setValue(ORBServiceHosts::valueName(ORBServiceHosts::ServiceSite), QStringLiteral("http://svc.example:8080"));
    const QByteArray part = "--7dd581970746\r\nContent-Disposition: form-data; name=\"__UserID\"\r\n\r\n42\r\n"
                            "\r\n--7dd581970746--";

    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/Apply.cxml"))));
    // The header announces part.size() bytes, and SendRaw then sends exactly that body.
    QVERIFY(service.SendMultipartHeader(QStringLiteral("7dd581970746"), part.size()));
    QVERIFY(service.SendRaw(part.constData(), part.size()));
    // Zero bytes and a null buffer are both refused with false.
    QVERIFY(!service.SendRaw(part.constData(), 0));
    QVERIFY(!service.SendRaw(nullptr, 4));
    QVERIFY(service.WaitResponse());

    const QByteArray expected =
        withPort("POST /Apply.cxml HTTP/1.1\r\nHost:127.0.0.1:%PORT%\r\n"
                 "Accept: application/x-ms-application, image/jpeg, application/xaml+xml, image/gif, image/pjpeg, "
                 "application/x-ms-xbap, */*\r\n"
                 "Referer: http://svc.example:8080/Apply.cxml\r\n"
                 "User-Agent: Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0\r\n"
                 "Accept-Language: zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3\r\n"
                 "Content-Type: multipart/form-data; boundary=7dd581970746\r\n"
                 "Accept-Encoding: gzip, deflate\r\n"
                 "Connection: keep-alive\r\n"
                 "Content-Length:")
        + QByteArray::number(part.size()) + "\r\n\r\n" + part;
    QCOMPARE(m_peer.request(), expected);
}

void tst_WebService::lineBreakInQueryIsRefused()
{
    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/api/list"))));
    service.SetRequestType(CWebService::RequestGet);
    // A CR LF inside a query value would split the request line, so the send is refused with
    // BadUrl.
    service.AddParam(QStringLiteral("a"), QStringLiteral("1 HTTP/1.1\r\nX-Injected: yes"));
    QVERIFY(!service.SendRequest());
    QCOMPARE(service.GetErrorCode(), int(CWebService::BadUrl));

    CWebService upload;
    QVERIFY(upload.SetUrl(url(QStringLiteral("/Apply.cxml"))));
    // The boundary goes into a header line, so a line break in it is refused the same way.
    QVERIFY(!upload.SendMultipartHeader(QStringLiteral("b\r\nX-Injected: yes"), 10));
    QCOMPARE(upload.GetErrorCode(), int(CWebService::BadUrl));
}

void tst_WebService::responses_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("text");

    const QByteArray big(30000, 'b');
    // Three pieces arrive 100 ms apart on a connection held open, so only Content-Length tells the
    // client to stop: 1000 + 14000 + 15000 = 30000 bytes.
    QTest::newRow("body split over reads until its Content-Length")
        << QList<QByteArray>{Ok + "\r\nContent-Length: 30000\r\n\r\n" + big.left(1000), big.mid(1000, 14000),
                             big.mid(15000)}
        << true << true << QString::fromLatin1(big);
    // A header name is cut across two reads, so the header block must be assembled before
    // Content-Length is looked up.
    QTest::newRow("header block split over reads")
        << QList<QByteArray>{Ok + "\r\nContent-Len", "gth: 6\r\n\r\nab", "cdef"} << true << true
        << QStringLiteral("abcdef");
    QTest::newRow("header name in any case")
        << QList<QByteArray>{Ok + "\r\ncontent-length: 6\r\n\r\nabc", "def"} << true << true
        << QStringLiteral("abcdef");
    // With no length on a held connection, what arrived before the first short read is the whole
    // body, so "second" is never read.
    QTest::newRow("no Content-Length: the first short read ends it")
        << QList<QByteArray>{Ok + "\r\n\r\nfirst", "second"} << true << true << QStringLiteral("first");
    // A negative length, or one that is not wholly a number, is treated as missing and falls back
    // to the first short read.
    QTest::newRow("negative Content-Length counts as missing")
        << QList<QByteArray>{Ok + "\r\nContent-Length: -5\r\n\r\nfirst", "second"} << true << true
        << QStringLiteral("first");
    QTest::newRow("Content-Length not a number counts as missing")
        << QList<QByteArray>{Ok + "\r\nContent-Length: 12abc\r\n\r\nfirst", "second"} << true << true
        << QStringLiteral("first");
    // Closing early ends the body at what arrived, and that still counts as success.
    QTest::newRow("peer closes before the body is whole")
        << QList<QByteArray>{Ok + "\r\nContent-Length: 10\r\n\r\nabc"} << false << true << QStringLiteral("abc");
    // 3xx statuses are accepted as answers and Location is not followed; the empty body gives
    // empty text.
    QTest::newRow("302 Found is taken, not followed")
        << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"} << false
        << true << QString();
    QTest::newRow("303 See Other over HTTP/1.0")
        << QList<QByteArray>{"HTTP/1.0 303 See Other\r\nContent-Length: 2\r\n\r\nok"} << false << true
        << QStringLiteral("ok");
    QTest::newRow("HTTP/1.0 200")
        << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nplain"} << false << true << QStringLiteral("plain");
    // A 404 fails with BadResponse, yet its body is still kept as the response text.
    QTest::newRow("404 fails")
        << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"} << false << false
        << QStringLiteral("not found");
    // Only the status line at the start decides; a status text inside the body is just body.
    QTest::newRow("an accepted line in the body of a 500 does not count")
        << QList<QByteArray>{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 15\r\n\r\nHTTP/1.1 200 OK"}
        << false << false << QStringLiteral("HTTP/1.1 200 OK");
    // No pieces at all: the peer closes at once, and the empty reply fails.
    QTest::newRow("peer closes without a word") << QList<QByteArray>{} << false << false << QString();
    // The body is encoded with LocalCodePage under a charset other than utf-8, and it must decode
    // back to the same text.
    QTest::newRow("gb2312 body read through the local code page")
        << QList<QByteArray>{Ok + "\r\nContent-Type: text/html; charset=gb2312\r\n\r\n"
                             + LocalCodePage::fromUnicode(QStringLiteral("钢筋算量"))}
        << false << true << QStringLiteral("钢筋算量");
    // Repeated text so the compressed body is far smaller than the decoded one.
    const QByteArray text = QStringLiteral("钢筋算量 ").toUtf8().repeated(100);
    QTest::newRow("gzip body decoded") << QList<QByteArray>{encodedResponse("gzip", compressed(text, 15 + 16))}
                                       << false << true << QString::fromUtf8(text);
    QTest::newRow("deflate body with the zlib wrapper decoded")
        << QList<QByteArray>{encodedResponse("deflate", compressed(text, 15))} << false << true
        << QString::fromUtf8(text);
    QTest::newRow("raw deflate body decoded")
        << QList<QByteArray>{encodedResponse("deflate", compressed(text, -15))} << false << true
        << QString::fromUtf8(text);
    // Only the first 40 bytes of the gzip stream are sent. Decoding fails, and the response text
    // is then those raw bytes read as UTF-8.
    QTest::newRow("broken gzip body fails")
        << QList<QByteArray>{encodedResponse("gzip", compressed(text, 15 + 16).left(40))} << false << false
        << QString::fromUtf8(compressed(text, 15 + 16).left(40));
    // An unknown content coding fails, but the undecoded body is kept as the text.
    QTest::newRow("unknown coding fails") << QList<QByteArray>{encodedResponse("br", "abc")} << false << false
                                          << QStringLiteral("abc");
    // Without a charset, the body is read as UTF-8.
    QTest::newRow("utf-8 when no charset is named")
        << QList<QByteArray>{Ok + "\r\nContent-Type: text/plain\r\n\r\n" + QStringLiteral("钢筋算量").toUtf8()}
        << false << true << QStringLiteral("钢筋算量");
}

void tst_WebService::responses()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, holdOpen);
    QFETCH(bool, succeeds);
    QFETCH(QString, text);

    LoopbackHttpPeer::Reply reply;
    reply.pieces = pieces;
    // 100 ms between pieces, so each piece needs a read of its own.
    reply.pauseMs = 100;
    reply.holdOpen = holdOpen;
    m_peer.setReply(reply);

    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/api/item"))));
    service.SetRequestType(CWebService::RequestGet);
    QVERIFY(service.SendRequest());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(service.WaitResponse(), succeeds);
    QCOMPARE(service.GetErrorCode(), succeeds ? 0 : int(CWebService::BadResponse));
    QCOMPARE(service.GetResponseText(), text);
    // For bodies that were not decoded, the raw response must be a prefix of what the peer sent,
    // such as stopping after "first" when "second" was never read.
    if (!pieces.join().contains("Content-Encoding"))
        QCOMPARE(service.GetRawResponse(), pieces.join().left(service.GetRawResponse().size()));
    // A held connection is left as soon as the response is whole, not when
    // the receive time-out runs out.
    QVERIFY(clock.elapsed() < CWebService::ReceiveTimeoutMs);
}

void tst_WebService::xmlResults()
{
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                           "<R xmlns=\"http://tempuri.org/\"><Result>first</Result><Items><Item><Result>second"
                           "</Result><Count>42</Count><Flag>0</Flag><On>1</On><Name>"
                         + QStringLiteral("钢筋").toUtf8() + "</Name></Item></Items></R></soap:Body></soap:Envelope>";
    LoopbackHttpPeer::Reply reply;
    reply.pieces = {LoopbackHttpPeer::response(Ok, "Content-Type: text/xml; charset=utf-8\r\n", "junk " + xml + " tail")};
    m_peer.setReply(reply);

    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/Svc.asmx/R"))));
    service.SetRequestType(CWebService::RequestSoap12);
    QVERIFY(service.SendRequest());
    QVERIFY(service.WaitResponse());

    // Before parsing, values come from the text between the markers.
    QCOMPARE(service.GetValue(QStringLiteral("Count")), QStringLiteral("42"));
    QByteArray text;
    // The XML text runs from the declaration to the end of the envelope, without the junk before
    // it and the tail after it.
    QVERIFY(service.GetXmlText(&text));
    QCOMPARE(text, xml);
    QVERIFY(service.ParseXmlResult());
    // After parsing, the first Result in document order wins over the nested second one.
    QCOMPARE(service.GetValue(QStringLiteral("Result")), QStringLiteral("first"));
    QCOMPARE(service.GetValue(QStringLiteral("Name")), QStringLiteral("钢筋"));
    QCOMPARE(service.GetInt(QStringLiteral("Count")), 42);
    // 0 reads as false and 1 as true; a missing element gives false, and an empty string from
    // GetValue.
    QCOMPARE(service.GetBool(QStringLiteral("Flag")), false);
    QCOMPARE(service.GetBool(QStringLiteral("On")), true);
    QCOMPARE(service.GetBool(QStringLiteral("Missing")), false);
    QCOMPARE(service.GetValue(QStringLiteral("Missing")), QString());
    // The text after the first marker up to the second, with neither marker included; an empty
    // first marker gives an empty string.
    QCOMPARE(service.GetTextBetween(QStringLiteral("<Items>"), QStringLiteral("<Count>")),
             QStringLiteral("<Item><Result>second</Result>"));
    QCOMPARE(service.GetTextBetween(QString(), QStringLiteral("<Count>")), QString());

    CWebService notXml;
    // A service that never received anything cannot be parsed, and its lookups return empty.
    QVERIFY(!notXml.ParseXmlResult());
    QCOMPARE(notXml.GetValue(QStringLiteral("Result")), QString());
}

void tst_WebService::badUrls_data()
{
    QTest::addColumn<QString>("url");

    // Only plain http with a host and a path is accepted; every row must fail in SetUrl with
    // BadUrl.
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/a/b");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a/b");
    QTest::newRow("no path") << QStringLiteral("http://127.0.0.1");
    QTest::newRow("query without path") << QStringLiteral("http://127.0.0.1?a=/b");
    QTest::newRow("no host") << QStringLiteral("http://:8080/a");
    // The port must be digits only and fit in 16 bits, so both 70000 and +80 are refused.
    QTest::newRow("port out of range") << QStringLiteral("http://127.0.0.1:70000/a");
    QTest::newRow("port not a number") << QStringLiteral("http://127.0.0.1:+80/a");
    // A line break anywhere in the URL is refused, since the host goes into the Host line and the
    // path into the request line.
    QTest::newRow("line break in host") << QStringLiteral("http://127.0.0.1\r\nX-Injected: 1/a");
    QTest::newRow("line break in path") << QStringLiteral("http://127.0.0.1/a\nX-Injected: 1");
    QTest::newRow("not a URL") << QStringLiteral("127.0.0.1/a");
}

void tst_WebService::badUrls()
{
    QFETCH(QString, url);
    CWebService service;
    QVERIFY(!service.SetUrl(url));
    QCOMPARE(service.GetErrorCode(), int(CWebService::BadUrl));
}

void tst_WebService::unreachablePort()
{
    // A port of ours that nobody listens on.
    quint16 port = 0;
    {
        // The port is taken and the peer is destroyed at the end of the block, leaving a port with
        // nothing listening.
        LoopbackHttpPeer closed;
        port = closed.port();
    }
    CWebService service;
    QVERIFY(service.SetUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(port)));
    service.SetRequestType(CWebService::RequestGet);
    // The failed connect sets ConnectFailed. A WaitResponse afterwards fails too and replaces it
    // with BadResponse.
    QVERIFY(!service.SendRequest());
    QCOMPARE(service.GetErrorCode(), int(CWebService::ConnectFailed));
    QVERIFY(!service.WaitResponse());
    QCOMPARE(service.GetErrorCode(), int(CWebService::BadResponse));
}

void tst_WebService::hostilePeers_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<bool>("waitsOutTimeout");

    // Nothing is sent and the connection is held open, so the client waits out its whole receive
    // time-out.
    QTest::newRow("never answers") << QByteArray() << false << true;
    // Announces as much as the client takes at most, then never stops.
    QTest::newRow("endless body")
        << Ok + "\r\nContent-Length: " + QByteArray::number(CWebService::MaxResponseSize) + "\r\n\r\n" << true
        << false;
    // A few dozen kilobytes on the wire that would inflate past the limit.
    const QByteArray bomb = compressed(QByteArray(CWebService::MaxResponseSize + 1, '\0'), 15 + 16);
    // Content-Length is the compressed size, so the limit has to be applied to the inflated
    // output.
    QTest::newRow("gzip bomb") << Ok + "\r\nContent-Encoding: gzip\r\nContent-Length: "
                                      + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb
                               << false << false;
    // Refused on sight rather than waited for.
    QTest::newRow("huge Content-Length") << Ok + "\r\nContent-Length: 1099511627776\r\n\r\nabc" << false << false;
}

void tst_WebService::hostilePeers()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, endless);
    QFETCH(bool, waitsOutTimeout);

    // endless makes the peer keep sending. Every other row holds the connection open after its
    // head, so the client cannot rely on the close.
    LoopbackHttpPeer::Reply reply;
    if (!head.isEmpty())
        reply.pieces = {head};
    reply.endless = endless;
    reply.holdOpen = !endless;
    m_peer.setReply(reply);

    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/api/item"))));
    service.SetRequestType(CWebService::RequestGet);
    QVERIFY(service.SendRequest());
    if (!waitsOutTimeout)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("exceeds 67108864 bytes")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!service.WaitResponse());
    QCOMPARE(service.GetErrorCode(), int(CWebService::BadResponse));
    // At most one read buffer beyond the limit may be stored before the client stops.
    QVERIFY(service.GetRawResponse().size() <= CWebService::MaxResponseSize + CWebService::ReadBufferSize);
    if (waitsOutTimeout)
        QVERIFY(clock.elapsed() >= CWebService::ReceiveTimeoutMs - 100);
    else
        QVERIFY(clock.elapsed() < CWebService::ReceiveTimeoutMs);
}

void tst_WebService::secretMask_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // Names containing password, pwd, token or ticket are masked whatever their case, while user
    // and other names keep their values.
    QTest::newRow("form pairs") << QByteArray("user=bob&password=hunter2&PassWord2=x&next=1")
                                << QByteArray("user=bob&password=***&PassWord2=***&next=1");
    QTest::newRow("request line") << QByteArray("GET /a?pwd=1&userToken=abc HTTP/1.1\r\n")
                                  << QByteArray("GET /a?pwd=***&userToken=*** HTTP/1.1\r\n");
    // An element's prefix and attributes are kept and only its text is replaced; an empty element
    // stays empty.
    QTest::newRow("xml elements") << QByteArray("<user>bob</user><ns:Ticket a=\"1\">T-1</ns:Ticket><pass></pass>")
                                  << QByteArray("<user>bob</user><ns:Ticket a=\"1\">***</ns:Ticket><pass></pass>");
    QTest::newRow("json members") << QByteArray("{\"token\": \"abc\", \"user\":\"bob\"}")
                                  << QByteArray("{\"token\": \"***\", \"user\":\"bob\"}");
    // A value running to the end of the text is masked to the end.
    QTest::newRow("value cut off at the end") << QByteArray("<password>hunt") << QByteArray("<password>***");
    QTest::newRow("nothing secret") << QByteArray("<a>1</a>&b=2") << QByteArray("<a>1</a>&b=2");
    // Bytes that are not UTF-8 are kept unchanged in an unmasked value and replaced like any other
    // value in a masked one.
    QTest::newRow("other code page kept")
        << QByteArray("name=") + LocalCodePage::fromUnicode(QStringLiteral("钢筋")) + "&ticket=" + "\xb8\xd6"
        << QByteArray("name=") + LocalCodePage::fromUnicode(QStringLiteral("钢筋")) + "&ticket=***";
}

void tst_WebService::secretMask()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(SecretMask::mask(text), expected);
}

void tst_WebService::traceHidesSecrets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Params>("parameters");
    QTest::addColumn<QByteArray>("responseBody");
    QTest::addColumn<QStringList>("shown");

    const QByteArray answer = "<r><ticket>server-ticket</ticket><user>bob</user></r>";
    // Secrets must be masked both in the traced request and in the traced response, while ordinary
    // values stay readable.
    QTest::newRow("query") << int(CWebService::RequestGet)
                           << params({{"user", "bob"}, {"password", "hunter2"}}) << answer
                           << texts({"user=bob", "password=***", "<ticket>***</ticket>", "<user>bob</user>"});
    QTest::newRow("form") << int(CWebService::RequestFormPost) << params({{"userPwd", "hunter2"}, {"n", "1"}})
                          << answer << texts({"userPwd=***&n=1"});
    QTest::newRow("soap") << int(CWebService::RequestSoap12) << params({{"accessToken", "hunter2"}, {"n", "1"}})
                          << answer << texts({"<accessToken>***</accessToken>", "<n>1</n>"});
}

void tst_WebService::traceHidesSecrets()
{
    QFETCH(int, type);
    QFETCH(Params, parameters);
    QFETCH(QByteArray, responseBody);
    QFETCH(QStringList, shown);

    // Tracing starts before the request so both the request and the response are written to the
    // trace.
    m_environment.startTrace(3);
    LoopbackHttpPeer::Reply reply;
    reply.pieces = {LoopbackHttpPeer::response(Ok, "Content-Type: text/xml\r\n", responseBody)};
    m_peer.setReply(reply);

    CWebService service;
    QVERIFY(service.SetUrl(url(QStringLiteral("/Svc.asmx/Call"))));
    service.SetRequestType(type);
    addParams(&service, parameters);
    QVERIFY(service.SendRequest());
    QVERIFY(service.WaitResponse());

    const QString trace = m_environment.traceText();
    // The GET row traces a GET request and the others a POST.
    QVERIFY(trace.contains(QLatin1String("********CWebService::SendRequest() POST"))
            || trace.contains(QLatin1String("********CWebService::SendRequest() GET")));
    QVERIFY(trace.contains(QLatin1String("********CWebService::WaitResponse()")));
    for (const QString &text : shown)
        QVERIFY2(trace.contains(text), qPrintable(text));
    // Neither the sent password nor the ticket returned by the server may appear anywhere in the
    // trace.
    QVERIFY(!trace.contains(QLatin1String("hunter2")));
    QVERIFY(!trace.contains(QLatin1String("server-ticket")));
}

QTEST_GUILESS_MAIN(tst_WebService)
#include "tst_webservice.moc"
