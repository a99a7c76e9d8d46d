/*
 * Answers the service site's requests from JSON data read through the shared ServiceContext.
 * registerRoutes binds each path to one handler. Most handlers read their data on every request,
 * filter it for the asking user, region or address, and answer with JSON, SOAP, XML, HTML or plain
 * text. The handlers keep no state of their own beyond the context reference, so the order of
 * requests does not matter. Only the feedback upload writes: each submission gets a new folder
 * under the context's state path, holding fields.json and, when one was sent, the picture.
 */
#include "ServiceSiteEndpoints.h"

#include "ContentTypes.h"
#include "DataFileNames.h"
#include "JsonKey.h"
#include "MultipartForm.h"
#include "PasswordHash.h"
#include "ServiceContext.h"
#include "SoapEnvelope.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

using httplib::Request;
using httplib::Response;

// Days back from now within which a notice's published time counts as new for new_by_user;
// unread_by_user does not use it.
constexpr int NewNoticeDays = 14;

// "yyyy-MM-ddThh:mm:ss+08:00", the site's own time format.
QDateTime siteTime(const QString &text)
{
    // Qt::ISODate keeps the offset, so times written with different offsets still compare as
    // instants; text that does not parse gives an invalid QDateTime.
    return QDateTime::fromString(text, Qt::ISODate);
}

// True when field is missing or is the string "all", or when it is an array holding user. Array
// entries may be numbers or strings, since each is read through toVariant().toString(). Any other
// string gives an empty array and so false.
bool isForUser(const QJsonObject &item, const QString &field, const QString &user)
{
    const QJsonValue owners = item.value(field);
    if (owners.isUndefined() || owners.toString() == QLatin1String("all"))
        return true;
    for (const QJsonValue &owner : owners.toArray()) {
        if (owner.toVariant().toString() == user)
            return true;
    }
    return false;
}

} // namespace

ServiceSiteEndpoints::ServiceSiteEndpoints(ServiceContext &context)
    : m_context(context)
{
}

// Each lambda captures this, so the group must outlive the server it registers with. Both notice
// paths share one handler, told apart by unreadOnly.
void ServiceSiteEndpoints::registerRoutes(httplib::Server &server)
{
    server.Get("/u/u/sys_msg", [this](const Request &q, Response &r) { systemMessages(q, r); });
    server.Get("/TrainInfo/GetPXClass.asp", [this](const Request &q, Response &r) { trainingClasses(q, r); });
    server.Get("/pxinfos/not_read_by_user", [this](const Request &q, Response &r) { trainingNotices(q, r, true); });
    server.Get("/pxinfos/new_by_user", [this](const Request &q, Response &r) { trainingNotices(q, r, false); });
    server.Get("/survey.do", [this](const Request &q, Response &r) { survey(q, r); });
    server.Get("/getResult.do", [this](const Request &q, Response &r) { surveyPage(q, r); });
    server.Get("/u/go.html", [this](const Request &q, Response &r) { signOnRedirect(q, r); });
    server.Get("/ip/city.asp", [this](const Request &q, Response &r) { location(q, r); });
    server.Post("/Apply.cxml", [this](const Request &q, Response &r) { feedback(q, r); });
}

void ServiceSiteEndpoints::systemMessages(const Request &request, Response &response) const
{
    const QString user = ServiceContext::param(request, "UserName");
    const QDateTime since = QDateTime::fromString(ServiceContext::param(request, "BeginTime"),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Both parameters are required. BeginTime must match the exact pattern, with a space rather
    // than the ISO "T", or the request gets 400.
    if (user.isEmpty() || !since.isValid())
        return ServiceContext::answerError(response, 400);
    QList<QJsonObject> messages;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Messages)) {
        const QJsonObject message = value.toObject();
        // Only messages strictly newer than BeginTime are kept, so a message created exactly at
        // BeginTime is not sent again.
        if (isForUser(message, key("UserName"), user) && siteTime(message.value(key("CreateDate")).toString()) > since)
            messages.append(message);
    }
    // Newest first: the workbench takes the first element as the newest.
    std::stable_sort(messages.begin(), messages.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return siteTime(a.value(key("CreateDate")).toString()) > siteTime(b.value(key("CreateDate")).toString());
    });
    QJsonArray list;
    for (const QJsonObject &message : messages) {
        // Each row is rebuilt with just these five keys. A missing Status becomes 0 and missing
        // text fields become empty strings, so every row has the same shape.
        list.append(QJsonObject{{key("ID"), message.value(key("ID"))},
                                {key("Status"), message.value(key("Status")).toInt(0)},
                                {key("CreateDate"), message.value(key("CreateDate")).toString()},
                                {key("Content"), message.value(key("Content")).toString()},
                                {key("Title"), message.value(key("Title")).toString()}});
    }
    // Compact JSON with keys in order: an array of messages reads
    // '[{"...' and ends '..."}]', the markers the workbench cuts it by.
    ServiceContext::answerJson(response, {{key("result"), true}, {key("total"), list.size()}, {key("rows"), list}});
}

void ServiceSiteEndpoints::trainingClasses(const Request &request, Response &response) const
{
    // "org" is a region code (city "Code", province prefix or "FilialeID").
    const QString org = ServiceContext::param(request, "org");
    // Regions match by prefix in either direction. For org "3201", a class with Org "32" matches,
    // and so does one with "320105". A class without Org is offered everywhere.
    if (org.isEmpty())
        return ServiceContext::answerError(response, 400);
    QJsonArray rows;
    int index = 0;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Classes)) {
        QJsonObject row = value.toObject();
        const QString area = row.value(key("Org")).toString();
        if (!area.isEmpty() && !org.startsWith(area) && !area.startsWith(org))
            continue;
        // RowIndex counts only the rows kept, starting at 1, and overwrites any RowIndex stored in
        // the file.
        row.insert(key("RowIndex"), ++index);
        rows.append(row);
    }
    // The field list and its order give the children of each PXClass element.
    static const QStringList fields{key("RowIndex"), key("ClassID"), key("BeginDate"), key("EndDate"),
                                    key("ClassNum"), key("SoftName"), key("ClassName"), key("ClassArea")};
    // An empty list name puts the PXClass elements straight inside GetPXClassResult.
    SoapEnvelope::answer(response, SoapEnvelope::Soap11, key("GetPXClass"),
                         SoapEnvelope::listXml(QString(), key("PXClass"), rows, fields));
}

void ServiceSiteEndpoints::trainingNotices(const Request &request, Response &response, bool unreadOnly) const
{
    bool ok = false;
    // The id goes through toInt and back through QString::number, so "007" matches an owner listed
    // as 7 or "7". Ids that are not numbers get 400.
    const int userId = ServiceContext::param(request, "id").toInt(&ok);
    if (!ok)
        return ServiceContext::answerError(response, 400);
    const QDateTime newSince = QDateTime::currentDateTime().addDays(-NewNoticeDays);
    QJsonArray notices;
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Notices)) {
        const QJsonObject notice = value.toObject();
        if (!isForUser(notice, key("users"), QString::number(userId)))
            continue;
        // A notice counts as read only when read_by is an array holding the id. A missing read_by
        // means unread, unlike users, where a missing field means everyone.
        const bool read = notice.value(key("read_by")).isArray()
            && isForUser(notice, key("read_by"), QString::number(userId));
        // unreadOnly lists every unread notice whatever its age. Otherwise the read state is
        // ignored and only notices published in the last NewNoticeDays days pass.
        const bool wanted = unreadOnly ? !read : siteTime(notice.value(key("published")).toString()) >= newSince;
        if (wanted)
            notices.append(notice);
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(key("pxinfos"));
    for (const QJsonValue &value : notices) {
        const QJsonObject notice = value.toObject();
        xml.writeStartElement(key("pxinfo"));
        xml.writeTextElement(key("id"), notice.value(key("id")).toVariant().toString());
        xml.writeTextElement(key("title"), notice.value(key("title")).toString());
        xml.writeTextElement(key("url"), ServiceContext::fileUrl(request, notice.value(key("page")).toString()));
        xml.writeTextElement(key("published"), notice.value(key("published")).toString());
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    ServiceContext::answerText(response, out, ContentTypes::xml());
}

void ServiceSiteEndpoints::survey(const Request &request, Response &response) const
{
    const QString user = ServiceContext::param(request, "name");
    const QDateTime now = QDateTime::currentDateTime();
    // The first survey in file order that is for this user and open now wins. A missing or
    // unparsable begin or end leaves that side of the window open.
    for (const QJsonValue &value : m_context.readArray(DataFileNames::Surveys)) {
        const QJsonObject survey = value.toObject();
        const QDateTime begin = siteTime(survey.value(key("begin")).toString());
        const QDateTime end = siteTime(survey.value(key("end")).toString());
        if (isForUser(survey, key("users"), user) && (!begin.isValid() || begin <= now) && (!end.isValid() || now <= end)) {
            return ServiceContext::answerJson(response,
                                              {{key("issur"), QStringLiteral("1")},
                                               {key("title"), survey.value(key("title")).toString()},
                                               {key("url"), ServiceContext::fileUrl(request, survey.value(key("page")).toString())}});
        }
    }
    // With no survey for the user, the answer still carries issur and url, with "0" and an empty
    // address.
    ServiceContext::answerJson(response, {{key("issur"), QStringLiteral("0")}, {key("url"), QString()}});
}

void ServiceSiteEndpoints::surveyPage(const Request &request, Response &response) const
{
    const QJsonArray surveys = m_context.readArray(DataFileNames::Surveys);
    if (surveys.isEmpty())
        return ServiceContext::answerError(response, 404);
    // Unlike survey, this takes the first survey in the file whatever its users or dates. It
    // answers with its page's address as plain text rather than a redirect.
    QUrl page(ServiceContext::fileUrl(request, surveys.first().toObject().value(key("page")).toString()));
    QUrlQuery query;
    // Each of the four names is added even when the request had no value for it, so the page's
    // query always holds all four keys.
    for (const char *name : {"source", "area", "branch", "orbusername"})
        query.addQueryItem(QString::fromLatin1(name), ServiceContext::param(request, name));
    page.setQuery(query);
    ServiceContext::answerText(response, page.toEncoded(), ContentTypes::text());
}

void ServiceSiteEndpoints::signOnRedirect(const Request &request, Response &response) const
{
    // Only pages of this service: an open redirect would let any link that
    // looks like the maker's lead anywhere.
    const QUrl target(ServiceContext::param(request, "go"));
    const QUrl self(ServiceContext::baseUrl(request));
    if (!target.isValid() || target.scheme() != QLatin1String("http") || target.host() != self.host()
        || target.port(80) != self.port(80))
        return ServiceContext::answerError(response, 400);
    const QByteArray address = target.toEncoded();
    response.set_redirect(address.toStdString(), 302);
    // The page body is for clients that show the 302 instead of following it. The address is
    // HTML-escaped before it goes into both the attribute and the text.
    const QByteArray shown = QString::fromLatin1(address).toHtmlEscaped().toUtf8();
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>正在跳转</title></head>"
                            "<body><p>正在跳转到 <a href=\"" + shown + "\">" + shown + "</a> …</p></body></html>";
    response.set_content(page.toStdString(), ContentTypes::html());
}

void ServiceSiteEndpoints::location(const Request &request, Response &response) const
{
    const QJsonObject places = m_context.readObject(DataFileNames::Location);
    // Looks up the caller's address as a key. When it is absent or not a string, the "default"
    // entry is used, and an empty string when that is missing too.
    const QString place = places.value(QString::fromStdString(request.remote_addr))
                              .toString(places.value(key("default")).toString());
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>IP 所在地</title></head><body>"
                            "<center>" + place.toHtmlEscaped().toUtf8() + "</center></body></html>";
    ServiceContext::answerText(response, page, ContentTypes::html());
}

void ServiceSiteEndpoints::feedback(const Request &request, Response &response)
{
    MultipartForm form;
    if (!form.parse(QByteArray::fromStdString(request.body), MultipartForm::contentType(request)))
        return ServiceContext::answerError(response, 400);
    // All three fields must be present. FORM_VIEW_STATE below is recorded but not required.
    for (const char *field : {"__UserID", "__SuggestClassID", "__SuggestContent"}) {
        if (!form.has(field))
            return ServiceContext::answerError(response, 400);
    }
    const MultipartForm::Part picture = form.part("__PicUrl");
    // This is checked before any path is made or file written, so an oversized picture stores
    // nothing.
    if (static_cast<std::size_t>(picture.content.size()) > MaxPictureBytes)
        return ServiceContext::answerError(response, 413);

    // The folder's name is the service's own; the client's file name is
    // kept only as data, never as a path.
    const QString id = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
        + QLatin1Char('-') + PasswordHash::randomHex(4);
    // statePath gets an extra last segment "x" and absolutePath strips it, leaving the
    // submission's folder path.
    const QString folder = QFileInfo(m_context.statePath(QStringLiteral("feedback/") + id + QStringLiteral("/x")))
                               .absolutePath();
    QJsonObject record{{key("received"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    for (const char *field : {"__UserID", "__SuggestClassID", "__SuggestContent", "FORM_VIEW_STATE"})
        record.insert(QString::fromLatin1(field), QString::fromUtf8(form.part(field).content));
    // The picture is written only when it has content, and before fields.json, so a failed picture
    // write answers 500 before any record exists.
    if (!picture.content.isEmpty()) {
        QFile file(folder + QStringLiteral("/picture"));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.content) != picture.content.size())
            return ServiceContext::answerError(response, 500);
        // The client's file name and type are kept only as recorded text; the stored file is
        // always named picture.
        record.insert(key("pictureName"), QString::fromUtf8(picture.fileName));
        record.insert(key("pictureType"), QString::fromUtf8(picture.contentType));
        record.insert(key("pictureBytes"), picture.content.size());
    }
    QFile fields(folder + QStringLiteral("/fields.json"));
    // fields.json is written as indented JSON; only a negative write result counts as failure.
    if (!fields.open(QIODevice::WriteOnly) || fields.write(QJsonDocument(record).toJson()) < 0)
        return ServiceContext::answerError(response, 500);
    // The thank-you page echoes nothing from the submission.
    ServiceContext::answerText(response,
                               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>意见反馈</title></head>"
                               "<body><p>谢谢您的反馈!</p></body></html>",
                               ContentTypes::html());
}
