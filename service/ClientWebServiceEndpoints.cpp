/*
 * Answers one SOAP path by dispatching on the envelope's method name to three handlers. Each
 * handler filters a JSON array from the data folder and writes the matches back as a list of fixed
 * fields. Two handlers first compare the caller's GJUserName and GJPassWord with the private
 * settings file, which is re-read on each call, so a change applies at once. Data files are also
 * read per request, so edits by the operators' commands show without a restart. Unknown methods
 * get a SOAP fault in the envelope's own version.
 */
#include "ClientWebServiceEndpoints.h"

#include "DataFileNames.h"
#include "JsonKey.h"
#include "ServiceContext.h"
#include "SoapEnvelope.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QXmlStreamReader>

namespace {

using httplib::Request;
using httplib::Response;

// The caller's account of the push service; the same default as the
// workbench's, changed in the private settings file.
const QString CallerFile = QStringLiteral("client-service.json");

// The single record of an MS_IO_GetMessageVersionListRequest document,
// sent as the text of the "Request" parameter.
QHash<QString, QString> pushRequestRecord(const QString &document)
{
    // Only the first MS_IO_GetMessageVersionRequest element counts. Each of its child elements
    // becomes a name-to-text entry; a repeated name keeps its last value, and nested elements are
    // skipped.
    QHash<QString, QString> record;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("MS_IO_GetMessageVersionRequest")) {
            while (xml.readNextStartElement())
                record.insert(xml.name().toString(), xml.readElementText(QXmlStreamReader::SkipChildElements));
            break;
        }
    }
    // A parse error before or inside the record discards the record, so the caller answers with a
    // fault instead of using half of it.
    return xml.hasError() ? QHash<QString, QString>() : record;
}

bool isCurrent(const QJsonObject &item, const QDateTime &now)
{
    // A missing or unparsable time leaves that side of the window open, so an item with neither
    // time is always current.
    const QDateTime begin = QDateTime::fromString(item.value(key("BeginTime")).toString(), Qt::ISODate);
    const QDateTime end = QDateTime::fromString(item.value(key("EndTime")).toString(), Qt::ISODate);
    return (!begin.isValid() || begin <= now) && (!end.isValid() || now <= end);
}

} // namespace

ClientWebServiceEndpoints::ClientWebServiceEndpoints(ServiceContext &context)
    : m_context(context)
{
}

void ClientWebServiceEndpoints::registerRoutes(httplib::Server &server)
{
    server.Post(Path, [this](const Request &request, Response &response) {
        const SoapEnvelope call = SoapEnvelope::parse(QByteArray::fromStdString(request.body));
        if (!call.isValid())
            return ServiceContext::answerError(response, 400);
        if (call.method() == QLatin1String("MS_IF_GetDataInfoVersion"))
            pushMessages(call, response);
        else if (call.method() == QLatin1String("AQ_IF_GetDataInfo"))
            questionsAndAnswers(call, response);
        else if (call.method() == QLatin1String("Client_IF_Search"))
            searchVersions(call, response);
        else
            SoapEnvelope::fault(response, call.version(), QStringLiteral("unknown method ") + call.method());
        // Runs after whichever reply was written, faults included, so every answer of this path
        // passes through it.
        ServiceContext::expandBaseUrl(request, response);
    });
}

bool ClientWebServiceEndpoints::isKnownCaller(const SoapEnvelope &call) const
{
    const QJsonObject caller = m_context.readStateObject(CallerFile);
    // Each field falls back to its built-in default on its own, so a file giving only one of them
    // still keeps the other's default.
    const QString user = caller.value(key("GJUserName")).toString(QStringLiteral("800"));
    const QString password = caller.value(key("GJPassWord")).toString(QStringLiteral("286"));
    return call.param(QStringLiteral("GJUserName")) == user && call.param(QStringLiteral("GJPassWord")) == password;
}

void ClientWebServiceEndpoints::pushMessages(const SoapEnvelope &call, Response &response) const
{
    if (!isKnownCaller(call))
        return SoapEnvelope::fault(response, call.version(), QStringLiteral("unknown caller"));
    const QHash<QString, QString> record = pushRequestRecord(call.param(QStringLiteral("Request")));
    if (record.isEmpty())
        return SoapEnvelope::fault(response, call.version(), QStringLiteral("no request record"));

    // Nation-wide messages (area 0) newer than AllMaxID, the area's own
    // newer than its MaxID, each within its time window.
    const int area = record.value(QStringLiteral("AreaID")).toInt();
    // A missing or non-numeric value reads as 0. Without MaxID, every area item with an ID above 0
    // is newer.
    const int maxId = record.value(QStringLiteral("MaxID")).toInt();
    const int allMaxId = record.value(QStringLiteral("AllMaxID")).toInt();
    const QDateTime now = QDateTime::currentDateTime();
    QJsonArray items;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Push)) {
        const QJsonObject item = value.toObject();
        const int id = item.value(key("ID")).toInt();
        const int itemArea = item.value(key("AreaID")).toInt();
        // For AreaID 5, MaxID 8 and AllMaxID 10: an area-0 item with ID 11 is sent and one with ID
        // 10 is not. An area-5 item with ID 9 is sent. An area-3 item is never sent.
        const bool wanted = itemArea == 0 ? id > allMaxId : (itemArea == area && id > maxId);
        if (wanted && isCurrent(item, now))
            items.append(item);
    }
    static const QStringList fields{
        key("ID"), key("MessageTitle"), key("MessageContent"), key("MessageType"), key("MessageUrl"),
        key("AreaID"), key("CityID"), key("UserName"), key("AreaName"), key("CityName"), key("BeginTime"),
        key("EndTime"), key("SoftType"), key("SoftName"), key("ShowType"), key("BeginHour"), key("EndHour"),
        key("Version")};
    SoapEnvelope::answer(response, call.version(), call.method(),
                         SoapEnvelope::listXml(key("resultList"), key("MS_IO_MessageVersionInfo"), items, fields));
}

void ClientWebServiceEndpoints::questionsAndAnswers(const SoapEnvelope &call, Response &response) const
{
    if (!isKnownCaller(call))
        return SoapEnvelope::fault(response, call.version(), QStringLiteral("unknown caller"));
    // Notices for everybody (no user name) and for the caller's user.
    const QString user = call.param(QStringLiteral("Request/UserName"));
    QJsonArray items;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Answers)) {
        const QString owner = value.toObject().value(key("UserName")).toString();
        if (owner.isEmpty() || owner == user)
            items.append(value);
    }
    static const QStringList fields{key("ID"), key("ShowType"), key("BeginHour"), key("EndHour"), key("UserName"),
                                    key("Title"), key("Description"), key("URL"), key("CreateDate")};
    SoapEnvelope::answer(response, call.version(), call.method(),
                         SoapEnvelope::listXml(key("AQList"), key("AQ_IO_DataInfo"), items, fields));
}

void ClientWebServiceEndpoints::searchVersions(const SoapEnvelope &call, Response &response) const
{
    // Unlike the other two methods, the version search is answered without comparing caller
    // credentials.
    const QString product = call.param(QStringLiteral("SoftClassCode"));
    const QString area = call.param(QStringLiteral("AreaID"));
    if (product.isEmpty())
        return SoapEnvelope::fault(response, call.version(), QStringLiteral("SoftClassCode is required"));
    QJsonArray items;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Versions)) {
        const QJsonObject item = value.toObject();
        // AreaID goes through QVariant to text, so a number 5 in the file matches the parameter
        // "5". An empty AreaID parameter matches every area.
        if (item.value(key("SoftClassCode")).toString() == product
            && (area.isEmpty() || item.value(key("AreaID")).toVariant().toString() == area))
            items.append(item);
    }
    static const QStringList fields{key("FileLength"), key("SoftClassCode"), key("AreaID"), key("Version")};
    SoapEnvelope::answer(response, call.version(), call.method(),
                         SoapEnvelope::listXml(key("SearchResultList"), key("Client_IO_SearchResultInfo"), items,
                                               fields));
}
