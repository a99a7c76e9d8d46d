#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

class BlockingSocket;
class SoapEnvelopeBuilder;
struct ProxySettings;

// The workbench's own HTTP/1.1 client for the maker's web services: plain
// GET queries, form posts, SOAP 1.1 and 1.2 calls and one multipart upload,
// over a blocking socket, directly or through the configured proxy. One
// object serves one request on the thread that made it:
//
//     CWebService service;
//     if (!service.SetUrl(url) || !service.SetRequestType(CWebService::RequestSoap12))
//         return service.GetErrorCode();
//     service.AddParam(QStringLiteral("userId"), userId);
//     if (!service.SendRequest() || !service.WaitResponse())
//         return service.GetErrorCode();
//     service.ParseXmlResult();
//     const QString result = service.GetValue(QStringLiteral("Client_IF_SearchResult"));
//
// Only http is spoken: no TLS, no chunked bodies, no redirects followed.
// Every call blocks its thread, each wait bounded by a time-out.
class CWebService
{
public:
    enum RequestType {
        RequestGet = 1,
        RequestFormPost = 2,
        RequestSoap11 = 3,
        RequestSoap12 = 4,
    };

    enum ErrorCode {
        NoError = 0,
        NoNetwork = 1,
        ConnectFailed = 2,
        BadUrl = 3,
        BadResponse = 4,
    };

    static constexpr int SendBufferSize = 2048;
    static constexpr int ReceiveBufferSize = 20480;
    static constexpr int ReceiveTimeoutMs = 5000;
    // Connects and sends would otherwise wait as long as the system lets
    // them; an unreachable host or a peer that stops reading must not hold a
    // worker thread for minutes.
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr int SendTimeoutMs = 10000;
    static constexpr int ReadBufferSize = 10240;
    // A response is kept whole in memory; one larger than this is refused.
    static constexpr qint64 MaxResponseSize = 64 * 1024 * 1024;

    // The namespace ASP.NET gives a web service whose author declared none.
    static inline const QString DefaultSoapNamespace = QStringLiteral("http://tempuri.org/");
    static inline const QString FormContentType = QStringLiteral("application/x-www-form-urlencoded");
    static inline const QString XmlContentType = QStringLiteral("text/xml; charset=utf-8");
    // The service site's suggestion page, named as the Referer of uploads.
    static inline const QString SuggestionPagePath = QStringLiteral("/Apply.cxml");

    CWebService();
    ~CWebService();
    CWebService(const CWebService &) = delete;
    CWebService &operator=(const CWebService &) = delete;

    // Fails with BadUrl unless the URL is http with a host and a path and
    // holds no line break.
    bool SetUrl(const QString &url);
    // Call after SetUrl: SOAP requests take their method from the URL.
    bool SetRequestType(int type);
    // Values are sent as given: callers encode what needs encoding.
    void AddParam(const QString &name, const QString &value, const QString &parent = QString());
    void AddIntParam(const QString &name, int number);

    // body, when not empty, replaces the body built from the parameters.
    // Fails with NoNetwork, ConnectFailed (also when a send fails) or
    // BadUrl (no request type set, or a line break in GET parameters).
    bool SendRequest(const QString &body = QString());
    // Connects and sends the header of a multipart upload; the caller sends
    // the parts with SendRaw.
    bool SendMultipartHeader(const QString &boundary, qint64 contentLength);
    bool SendRaw(const char *bytes, qint64 length);
    bool WaitResponse();

    // The response body from the first "<?xml version" to its last ">".
    bool GetXmlText(QByteArray *xml) const;
    // Reads every element's text into the result map; of two elements with
    // one name, the first in the document wins.
    bool ParseXmlResult();
    QString GetValue(const QString &name) const;
    bool GetBool(const QString &name) const;
    int GetInt(const QString &name) const;
    QString GetTextBetween(const QString &begin, const QString &end) const;
    QString GetResponseText() const;
    QByteArray GetRawResponse() const { return m_rawResponse; }
    int GetErrorCode() const { return m_errorCode; }

private:
    bool checkNetwork();
    bool connectToServer();
    bool connectThroughProxy(const ProxySettings &proxy);
    QByteArray buildBody(const QString &body) const;
    QString buildHeader(qint64 bodyLength) const;
    QString parameterText() const;
    // The builder of the current SOAP request type.
    SoapEnvelopeBuilder *soapBuilder() const;
    void traceRequest() const;
    void traceResponse() const;
    bool fail(ErrorCode code);

    QMap<QString, QString> m_results;
    std::unique_ptr<BlockingSocket> m_socket;
    QString m_soapNamespace = DefaultSoapNamespace;
    QString m_contentType = FormContentType;
    QString m_urlPath;
    QString m_servicePath;
    QString m_methodName;
    QString m_host;
    quint16 m_port = 0;
    int m_requestType = 0;
    QByteArray m_requestHeader;
    QByteArray m_requestBody;
    QByteArray m_rawResponse;
    QByteArray m_responseBody;
    int m_charset = 0;
    QString m_parameters;
    std::unique_ptr<SoapEnvelopeBuilder> m_soap12Builder;
    std::unique_ptr<SoapEnvelopeBuilder> m_soap11Builder;
    int m_errorCode = NoError;
};
