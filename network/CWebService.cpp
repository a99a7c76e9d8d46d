/*
 * Builds one HTTP/1.1 request from the URL, request type and parameters set on it, sends it over a
 * BlockingSocket reached directly or through a proxy tunnel, and reads the whole response into
 * memory. The calls go in order: SetUrl, SetRequestType, AddParam, then SendRequest (or
 * SendMultipartHeader and SendRaw) and WaitResponse; the getters then read m_rawResponse,
 * m_responseBody and the map ParseXmlResult fills. A failing step records its ErrorCode through
 * fail and returns false. GET and form parameters build up as text, SOAP parameters in the
 * envelope builder of the chosen type.
 */
#include "CWebService.h"

#include "BlockingSocket.h"
#include "BodyDecoder.h"
#include "HttpResponseHead.h"
#include "NetworkLog.h"
#include "ProxySettings.h"
#include "ProxyTunnel.h"
#include "SecretMask.h"
#include "SoapEnvelopeBuilder.h"
#include "WebRequestHeaders.h"
#include "WebServiceUrl.h"

#include "core/ORBFileTrace.h"
#include "core/ORBServiceHosts.h"
#include "platform/LocalCodePage.h"
#include "platform/NetworkPresence.h"

#include <QUrl>

#include <tinyxml2.h>

namespace {

constexpr int ErrorLevel = 0;
constexpr int DebugLevel = 3;

// m_charset starts at 0, so GetResponseText reads UTF-8 unless a response names gb2312.
enum Charset { Utf8 = 0, Gb2312 = 1 };

BlockingSocket::Options socketOptions()
{
    BlockingSocket::Options options;
    options.sendBufferSize = CWebService::SendBufferSize;
    options.receiveBufferSize = CWebService::ReceiveBufferSize;
    options.receiveTimeoutMs = CWebService::ReceiveTimeoutMs;
    options.sendTimeoutMs = CWebService::SendTimeoutMs;
    options.connectTimeoutMs = CWebService::ConnectTimeoutMs;
    return options;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The text up to the last "&": every parameter leaves one behind it.
QString withoutLastAmpersand(const QString &parameters)
{
    // "a=1&b=2&" gives "a=1&b=2"; text without any "&" is returned whole.
    const int last = parameters.lastIndexOf(QLatin1Char('&'));
    return last < 0 ? parameters : parameters.left(last);
}

bool isTraced(int level)
{
    return ORBFileTrace::instance().level() >= level;
}

// Log lines are cut at the trace's message buffer, so only that much of a
// long text is worth masking.
QByteArray traceText(const QByteArray &text)
{
    return SecretMask::mask(text.left(ORBFileTrace::MessageBufferSize * 2));
}

// Depth first, each child before its own children and its later siblings, and a name is inserted
// only when new, so the first element in document order wins; elements with no text of their own
// are skipped but still searched below.
void collectTexts(const tinyxml2::XMLElement *element, QMap<QString, QString> *results)
{
    for (const tinyxml2::XMLElement *child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (const char *text = child->GetText()) {
            const QString name = QString::fromUtf8(child->Name());
            if (!results->contains(name))
                results->insert(name, QString::fromUtf8(text));
        }
        collectTexts(child, results);
    }
}

} // namespace

// One socket per object, with the class's buffer sizes and time-outs, so one object makes one
// connection.
CWebService::CWebService()
    : m_socket(std::make_unique<BlockingSocket>(socketOptions()))
{
}

CWebService::~CWebService() = default;

// Always false, so callers can write return fail(X) or sent || fail(X).
bool CWebService::fail(ErrorCode code)
{
    m_errorCode = code;
    return false;
}

// On failure the previous host, port and paths stay as they were.
bool CWebService::SetUrl(const QString &url)
{
    const std::optional<WebServiceUrl> parts = WebServiceUrl::parse(url);
    if (!parts)
        return fail(BadUrl);
    m_host = parts->host;
    m_port = parts->port;
    m_urlPath = parts->path;
    m_servicePath = parts->servicePath;
    m_methodName = parts->methodName;
    return true;
}

// Reads the method name and namespace now, so SetUrl must come first; a SOAP type builds a new
// builder each call, dropping parameters added before, and a type outside 1 to 4 is stored but
// later refused by SendRequest.
bool CWebService::SetRequestType(int type)
{
    m_requestType = type;
    const QByteArray method = LocalCodePage::fromUnicode(m_methodName);
    const QByteArray soapNamespace = LocalCodePage::fromUnicode(m_soapNamespace);
    switch (type) {
    case RequestFormPost:
        m_contentType = FormContentType;
        break;
    case RequestSoap11:
        m_soap11Builder = std::make_unique<SoapEnvelopeBuilder>(SoapEnvelopeBuilder::Soap11, method, soapNamespace);
        m_contentType = XmlContentType;
        break;
    case RequestSoap12:
        m_soap12Builder = std::make_unique<SoapEnvelopeBuilder>(SoapEnvelopeBuilder::Soap12, method, soapNamespace);
        m_contentType = XmlContentType;
        break;
    default:
        break;
    }
    return true;
}

// Where a parameter goes depends on the request type at the time of the call, so it is dropped
// before SetRequestType (type 0); GET with a=1 then b=2 holds "a=1&b=2&" until parameterText trims
// it.
void CWebService::AddParam(const QString &name, const QString &value, const QString &parent)
{
    if (name.isEmpty())
        return;
    switch (m_requestType) {
    case RequestGet:
    case RequestFormPost:
        m_parameters += name + QLatin1Char('=') + value + QLatin1Char('&');
        break;
    case RequestSoap11:
    case RequestSoap12:
        soapBuilder()->addParam(LocalCodePage::fromUnicode(name), LocalCodePage::fromUnicode(value),
                                LocalCodePage::fromUnicode(parent));
        break;
    default:
        break;
    }
}

// Only points at a builder after SetRequestType created one for the current SOAP type.
SoapEnvelopeBuilder *CWebService::soapBuilder() const
{
    return m_requestType == RequestSoap11 ? m_soap11Builder.get() : m_soap12Builder.get();
}

void CWebService::AddIntParam(const QString &name, int number)
{
    AddParam(name, QString::number(number));
}

bool CWebService::checkNetwork()
{
    int systemError = 0;
    if (!NetworkPresence::isNetworkAlive(m_host, &systemError)) {
        // systemError 0 means no network was found; any other value means the check itself failed.
        qCDebug(lcNetwork) << (systemError == 0 ? "No connection!" : "Connection error!");
        return fail(NoNetwork);
    }
    qCDebug(lcNetwork) << "Connected to network!";
    return true;
}

// Connects to the proxy first, then has it open the tunnel to m_host and m_port: HTTP CONNECT for
// an HTTP proxy, SOCKS5 for every other proxy type; the host goes to the tunnel as text,
// unresolved here.
bool CWebService::connectThroughProxy(const ProxySettings &proxy)
{
    const QByteArray host = LocalCodePage::fromUnicode(m_host);
    const QByteArray user = LocalCodePage::fromUnicode(proxy.user);
    const QByteArray password = LocalCodePage::fromUnicode(proxy.password);
    if (!ProxyTunnel::connectToProxy(m_socket.get(), LocalCodePage::fromUnicode(proxy.server), proxy.portNumber()))
        return false;
    return proxy.type == ProxySettings::ProxyHttp
        ? ProxyTunnel::httpConnect(m_socket.get(), host, m_port, user, password)
        : ProxyTunnel::socks5Connect(m_socket.get(), host, m_port, user, password);
}

bool CWebService::connectToServer()
{
    bool connected = false;
    if (!m_host.isEmpty() && m_port != 0) {
        // Read again for every connection, so a change in the options
        // applies to the next request.
        const ProxySettings proxy =
            ProxySettings::load(QUrl(QStringLiteral("http://%1:%2/").arg(m_host).arg(m_port)));
        if (proxy.type == ProxySettings::ProxyNone) {
            const std::optional<quint32> address = BlockingSocket::resolve(LocalCodePage::fromUnicode(m_host));
            // A name that neither resolves nor reads as a dotted address fails like a refused
            // connect.
            connected = address && m_socket->connectTo(*address, m_port);
        } else {
            connected = connectThroughProxy(proxy);
        }
    }
    // Empty host, port 0, a failed resolve, connect or tunnel all end as ConnectFailed.
    if (!connected) {
        ORB_FILE_TRACE(ErrorLevel, "********connect fail!! \r\n");
        return fail(ConnectFailed);
    }
    return true;
}

QString CWebService::parameterText() const
{
    return withoutLastAmpersand(m_parameters);
}

// An explicit body wins; GET builds none. The SOAP envelope is turned from the local code page
// into UTF-8, matching the charset XmlContentType declares.
QByteArray CWebService::buildBody(const QString &body) const
{
    if (!body.isEmpty())
        return LocalCodePage::fromUnicode(body);
    switch (m_requestType) {
    case RequestFormPost:
        return LocalCodePage::fromUnicode(parameterText());
    case RequestSoap11:
    case RequestSoap12:
        return LocalCodePage::toUnicode(soapBuilder()->envelope()).toUtf8();
    default:
        return QByteArray();
    }
}

QString CWebService::buildHeader(qint64 bodyLength) const
{
    switch (m_requestType) {
    case RequestGet: {
        const QString parameters = parameterText();
        const QString query = parameters.isEmpty() ? QString() : QLatin1Char('?') + parameters;
        return WebRequestHeaders::get(m_urlPath, query, m_host, m_port);
    }
    case RequestFormPost:
        return WebRequestHeaders::post(m_urlPath, m_host, m_port, m_contentType, bodyLength);
    case RequestSoap11:
        return WebRequestHeaders::soap11(m_servicePath, m_host, m_port, m_contentType, bodyLength,
                                         m_soapNamespace + m_methodName);
    case RequestSoap12:
        return WebRequestHeaders::post(m_servicePath, m_host, m_port, m_contentType, bodyLength);
    default:
        return QString();
    }
}

bool CWebService::SendRequest(const QString &body)
{
    // Parameters of a query go into the request line, where a line break
    // would begin header lines of the caller's making.
    if (m_requestType == RequestGet && hasLineBreak(m_parameters))
        return fail(BadUrl);
    // Type 0 means SetRequestType was never called.
    if (m_requestType < RequestGet || m_requestType > RequestSoap12)
        return fail(BadUrl);
    // Each call checks the network and connects anew before anything is built.
    if (!checkNetwork() || !connectToServer())
        return false;

    // The body comes first because the header carries its length, counted in bytes after
    // conversion.
    m_requestBody = buildBody(body);
    m_requestHeader = LocalCodePage::fromUnicode(buildHeader(m_requestBody.size()));

    bool sent = m_socket->sendAll(m_requestHeader);
    // A GET sends no body, even when one was passed.
    if (sent && m_requestType != RequestGet && !m_requestBody.isEmpty())
        sent = m_socket->sendAll(m_requestBody);
    // Traced whether or not the send worked.
    traceRequest();
    return sent || fail(ConnectFailed);
}

bool CWebService::SendMultipartHeader(const QString &boundary, qint64 contentLength)
{
    // The boundary goes into a header line, where a line break would start a new header.
    if (hasLineBreak(boundary))
        return fail(BadUrl);
    if (!checkNetwork() || !connectToServer())
        return false;
    const QString referer = ORBServiceHosts::url(ORBServiceHosts::ServiceSite, SuggestionPagePath);
    m_requestHeader = LocalCodePage::fromUnicode(
        WebRequestHeaders::multipart(m_urlPath, m_host, m_port, referer, boundary, contentLength));
    return m_socket->sendAll(m_requestHeader) || fail(ConnectFailed);
}

// Sends over the connection SendMultipartHeader opened; refuses a closed socket, null bytes or a
// length below 1, without recording an error code.
bool CWebService::SendRaw(const char *bytes, qint64 length)
{
    if (!m_socket->isValid() || !bytes || length < 1)
        return false;
    return m_socket->sendAll(bytes, length);
}

void CWebService::traceRequest() const
{
    if (!isTraced(DebugLevel))
        return;
    ORB_FILE_TRACE(DebugLevel, "********CWebService::SendRequest() %s %s\r\n", traceText(m_requestHeader).constData(),
                   traceText(m_requestBody).constData());
}

void CWebService::traceResponse() const
{
    if (!isTraced(DebugLevel))
        return;
    ORB_FILE_TRACE(DebugLevel, "********CWebService::WaitResponse() \r\n %s", traceText(m_rawResponse).constData());
}

// Reads in chunks of ReadBufferSize - 1 until the peer closes, an error or the 5 s receive
// time-out, an overflow, or a body as long as Content-Length. A full chunk means more is likely
// waiting, so it reads again without checking; without Content-Length (declaredLength -1, taken as
// 0) the first short read after the header ends the loop.
bool CWebService::WaitResponse()
{
    m_rawResponse.clear();
    bool overflow = false;
    if (m_socket->isValid()) {
        char buffer[ReadBufferSize];
        const qint64 chunk = ReadBufferSize - 1;
        qint64 declaredLength = -1;
        int headerEnd = -1;
        for (;;) {
            const qint64 received = m_socket->receive(buffer, chunk);
            if (received <= 0)
                break;
            m_rawResponse.append(buffer, int(received));
            if (headerEnd < 0) {
                // Searched only until found, so the header end is fixed once.
                headerEnd = m_rawResponse.indexOf(HttpResponseHead::HeaderEnd);
                if (headerEnd >= 0)
                    declaredLength = HttpResponseHead::contentLength(m_rawResponse);
            }
            // A declared length over the limit is refused before the body arrives.
            overflow = m_rawResponse.size() > MaxResponseSize || declaredLength > MaxResponseSize;
            if (overflow)
                break;
            if (received == chunk)
                continue;
            // Until the blank line has come there is no telling how long the
            // body is.
            if (headerEnd < 0)
                continue;
            const qint64 bodyLength = m_rawResponse.size() - headerEnd - HttpResponseHead::HeaderEnd.size();
            // With 1300 bytes read and head plus marker 300, the body is 1000: enough for a
            // Content-Length of 1000, not for 1500.
            if (bodyLength >= qMax<qint64>(declaredLength, 0))
                break;
        }
    }

    // Found again because the loop can end before the marker arrives; without it the whole
    // response counts as head and the body is empty.
    const int bodyStart = m_rawResponse.indexOf(HttpResponseHead::HeaderEnd);
    const int headSize = bodyStart < 0 ? m_rawResponse.size() : bodyStart + HttpResponseHead::HeaderEnd.size();
    m_responseBody = m_rawResponse.mid(headSize);
    bool undecodable = false;
    // An overflowing response is not decoded.
    if (!overflow) {
        // The request announces gzip and deflate; a server that takes the
        // offer is read, not misread.
        const QByteArray coding = HttpResponseHead::headerValue(m_rawResponse, QByteArrayLiteral("Content-Encoding"));
        switch (BodyDecoder::decode(coding, &m_responseBody, MaxResponseSize)) {
        case BodyDecoder::Decoded:
            // The raw response is rebuilt so GetValue and GetTextBetween, which search it, see
            // decoded text; the Content-Encoding line stays in the head.
            m_rawResponse = m_rawResponse.left(headSize) + m_responseBody;
            break;
        case BodyDecoder::TooLarge:
            overflow = true;
            break;
        case BodyDecoder::Failed:
            undecodable = true;
            break;
        case BodyDecoder::NotEncoded:
            break;
        }
    }

    // Searches the whole response, body included, and case matters; naming neither keeps the
    // earlier value.
    if (m_rawResponse.contains("charset=utf-8"))
        m_charset = Utf8;
    else if (m_rawResponse.contains("charset=gb2312"))
        m_charset = Gb2312;
    // Traced before any failure, so refused responses are logged too.
    traceResponse();

    if (overflow) {
        qCWarning(lcNetwork) << "response from" << m_host << "exceeds" << MaxResponseSize << "bytes";
        return fail(BadResponse);
    }
    if (undecodable)
        return fail(BadResponse);
    // The status is checked last, after the body was kept and decoded.
    return HttpResponseHead::hasAcceptedStatus(m_rawResponse) || fail(BadResponse);
}

bool CWebService::GetXmlText(QByteArray *xml) const
{
    if (m_responseBody.isEmpty())
        return false;
    // Text before the declaration and after the last ">" is dropped; XML without "<?xml version"
    // is not found.
    const int start = m_responseBody.indexOf("<?xml version");
    const int end = m_responseBody.lastIndexOf('>');
    if (start < 0 || end < start)
        return false;
    *xml = m_responseBody.mid(start, end - start + 1);
    return true;
}

// Results add to the map: names already present keep their value.
bool CWebService::ParseXmlResult()
{
    QByteArray xml;
    if (!GetXmlText(&xml))
        return false;
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.constData(), size_t(xml.size())) != tinyxml2::XML_SUCCESS)
        return false;
    if (const tinyxml2::XMLElement *root = document.RootElement())
        collectTexts(root, &m_results);
    return true;
}

// Looks in the parsed map first, then for the first <name>…</name> in the raw response, so it
// works without ParseXmlResult; empty until a response was read.
QString CWebService::GetValue(const QString &name) const
{
    if (m_rawResponse.isEmpty())
        return QString();
    const auto found = m_results.constFind(name);
    if (found != m_results.constEnd())
        return found.value();
    return GetTextBetween(QLatin1Char('<') + name + QLatin1Char('>'), QStringLiteral("</") + name + QLatin1Char('>'));
}

bool CWebService::GetBool(const QString &name) const
{
    const QString value = GetValue(name);
    // "1" and "true" give true; "" and "0" give false.
    return !value.isEmpty() && value != QLatin1String("0");
}

int CWebService::GetInt(const QString &name) const
{
    // toInt gives 0 for a missing or non-numeric value, so 0 cannot be told apart from absent.
    return GetValue(name).toInt();
}

// Markers go to the local code page to match raw bytes, but the text between is read as UTF-8; the
// end marker is searched only after the first begin marker.
QString CWebService::GetTextBetween(const QString &begin, const QString &end) const
{
    const QByteArray beginMarker = LocalCodePage::fromUnicode(begin);
    const QByteArray endMarker = LocalCodePage::fromUnicode(end);
    if (beginMarker.isEmpty() || endMarker.isEmpty() || m_rawResponse.isEmpty())
        return QString();
    const int start = m_rawResponse.indexOf(beginMarker);
    if (start < 0)
        return QString();
    const int textStart = start + beginMarker.size();
    const int stop = m_rawResponse.indexOf(endMarker, textStart);
    if (stop < 0)
        return QString();
    return QString::fromUtf8(m_rawResponse.mid(textStart, stop - textStart));
}

QString CWebService::GetResponseText() const
{
    // Only a response marked gb2312 goes through the local code page; every other one is read as
    // UTF-8.
    return m_charset == Gb2312 ? LocalCodePage::toUnicode(m_responseBody) : QString::fromUtf8(m_responseBody);
}
