/*
 * Registers the workbench's HTTP routes; each reads its answer from the published JSON files
 * through the service context and compares it with what the client says it has. Versions are
 * ordered by DottedVersion and timestamps are compared as strings, and an update is offered only
 * when the published value is strictly newer. File addresses and MD5 values are built from the
 * request through ServiceContext, so they name the address the client used. Malformed parameters
 * answer 400, while nothing newer answers a false flag rather than an error.
 */
#include "WorkbenchEndpoints.h"

#include "DataFileNames.h"
#include "DottedVersion.h"
#include "JsonKey.h"
#include "ServiceContext.h"

#include <httplib.h>

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QUrl>

namespace {

using httplib::Request;
using httplib::Response;

// Upper bound for per_page in the skin listing, so one page holds at most 100 entries.
constexpr int MaxPageSize = 100;

// The client's version, "0.0.0.0" when it sent none.
bool clientVersion(const Request &request, const char *name, QString *version)
{
    *version = ServiceContext::param(request, name);
    if (version->isEmpty())
        *version = QStringLiteral("0.0.0.0");
    // A version that was sent but is malformed fails here, and the caller answers 400.
    return DottedVersion::isValid(*version);
}

// "has_info" answers: the published entry when its "updated_at" is later
// than the client's, with the address of its file and the members of extra.
void answerNewerInfo(const Request &request, Response &response, const QJsonObject &entry, const QString &file,
                     const QJsonObject &extra)
{
    const QString updatedAt = ServiceContext::param(request, "updated_at");
    // The client's timestamp is required; an absent or malformed one answers 400.
    if (!ServiceContext::isTimeStamp(updatedAt))
        return ServiceContext::answerError(response, 400);
    const QString published = entry.value(key("updated_at")).toString();
    // An entry with no valid published time, or one not later than the client's, answers has_info
    // false rather than an error.
    if (!ServiceContext::isTimeStamp(published) || published <= updatedAt)
        return ServiceContext::answerJson(response, {{key("has_info"), false}});
    // The members of extra go in first, so has_info, url and updated_at, written after them,
    // replace any members of the same name.
    QJsonObject answer = extra;
    answer.insert(key("has_info"), true);
    answer.insert(key("url"), ServiceContext::fileUrl(request, file));
    answer.insert(key("updated_at"), published);
    ServiceContext::answerJson(response, answer);
}

} // namespace

WorkbenchEndpoints::WorkbenchEndpoints(ServiceContext &context)
    : m_context(context)
{
}

void WorkbenchEndpoints::registerRoutes(httplib::Server &server)
{
    server.Get("/api/v1/channel/info", [this](const Request &request, Response &response) {
        // The channel list names in "file" the data file it describes; the address and MD5 of that
        // file are derived from the request.
        const QJsonObject list = m_context.readObject(DataFileNames::ChannelList);
        const QString file = list.value(key("file")).toString();
        answerNewerInfo(request, response, list, file,
                        {{key("dbid"), list.value(key("dbid")).toInt(-1)}, {key("md5"), m_context.md5Of(request, file)}});
    });

    server.Get("/api/v1/channel/check_for_upgrade", [this](const Request &request, Response &response) {
        const QStringList ids = ServiceContext::param(request, "c_id").split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList versions =
            ServiceContext::param(request, "c_version").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (ids.size() != versions.size())
            return ServiceContext::answerError(response, 400);
        QHash<int, QString> installed;
        for (int i = 0; i < ids.size(); ++i) {
            bool ok = false;
            const int id = ids.at(i).toInt(&ok);
            if (!ok || !DottedVersion::isValid(versions.at(i)))
                return ServiceContext::answerError(response, 400);
            // When an id repeats, the last version given for it is kept.
            installed.insert(id, versions.at(i));
        }
        QJsonArray offered;
        for (const QJsonValue &value : m_context.readArray(DataFileNames::Channels)) {
            const QJsonObject channel = value.toObject();
            const int id = channel.value(key("c_id")).toInt(-1);
            const QString version = channel.value(key("version")).toString();
            // Only channels the client reports as installed and whose published version is
            // strictly higher are offered; a channel with no c_id reads as -1.
            if (!installed.contains(id) || DottedVersion::compare(version, installed.value(id)) <= 0)
                continue;
            const QString package = channel.value(key("package")).toString();
            // Published packages carry the MD5 taken at publishing; a package
            // put in by hand is hashed as it is served.
            const QString md5 = channel.value(key("md5")).toString();
            offered.append(QJsonObject{
                {key("c_id"), id},
                {key("dbid"), channel.value(key("dbid")).toInt(-1)},
                {key("name"), channel.value(key("name")).toString()},
                {key("version"), version},
                {key("url"), ServiceContext::fileUrl(request, package)},
                {key("md5"), md5.isEmpty() ? m_context.md5Of(request, package) : md5},
            });
        }
        // can_update is true exactly when at least one channel is offered.
        ServiceContext::answerJson(response, {{key("can_update"), !offered.isEmpty()}, {key("channels"), offered}});
    });

    // The workbench reports each installed package and channel list here.
    server.Post("/api/v1/channel", [this](const Request &request, Response &response) {
        bool ok = false;
        // dbid must be an integer; it is stored together with the UTC time of the report.
        const int dbid = ServiceContext::param(request, "dbid").toInt(&ok);
        if (!ok)
            return ServiceContext::answerError(response, 400);
        m_context.appendRecord(QStringLiteral("installs.jsonl"),
                               {{key("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                {key("dbid"), dbid}});
        ServiceContext::answerJson(response, {{key("result"), true}});
    });

    // Shared by the two tool-upgrade routes, which differ only in where the tool code comes from.
    const auto toolUpgrade = [this](const Request &request, Response &response, const QString &code) {
        QString version;
        if (code.isEmpty() || !clientVersion(request, "version", &version))
            return ServiceContext::answerError(response, 400);
        // An unknown code yields an empty object, so published and package are empty.
        const QJsonObject tool = m_context.readObject(DataFileNames::Tools).value(code).toObject();
        const QString published = tool.value(key("version")).toString();
        const QString package = tool.value(key("package")).toString();
        const QString md5 = m_context.md5Of(request, package);
        // An empty MD5 from md5Of means there is no package to offer, whatever the versions say.
        if (md5.isEmpty() || DottedVersion::compare(published, version) <= 0)
            return ServiceContext::answerJson(response, {{key("can_update"), false}});
        ServiceContext::answerJson(response, {{key("can_update"), true},
                                              {key("url"), ServiceContext::fileUrl(request, package)},
                                              {key("version"), published},
                                              {key("md5"), md5}});
    };
    // The updater's own check is the tool check with the code fixed to "vupdate".
    server.Get("/api/v1/check_for_upgrade/vupdate", [toolUpgrade](const Request &request, Response &response) {
        toolUpgrade(request, response, QStringLiteral("vupdate"));
    });
    server.Get("/api/v1/tool/check_for_upgrade", [toolUpgrade](const Request &request, Response &response) {
        toolUpgrade(request, response, ServiceContext::param(request, "code"));
    });

    server.Get("/api/v1/tool/info", [this](const Request &request, Response &response) {
        const QString code = ServiceContext::param(request, "code");
        if (code.isEmpty())
            return ServiceContext::answerError(response, 400);
        const QJsonObject tool = m_context.readObject(DataFileNames::Tools).value(code).toObject();
        // Tool info returns the address of the tool's package and its published version.
        answerNewerInfo(request, response, tool, tool.value(key("package")).toString(),
                        {{key("version"), tool.value(key("version")).toString()}});
    });

    server.Get("/api/v1/skin/4/info", [this](const Request &, Response &response) {
        // count is the number of entries in the skins array.
        ServiceContext::answerJson(response,
                                   {{key("result"), true}, {key("count"), m_context.readArray(DataFileNames::Skins).size()}});
    });

    server.Get("/api/v1/skin/4", [this](const Request &request, Response &response) {
        bool pageOk = false;
        bool sizeOk = false;
        const int page = ServiceContext::param(request, "page").toInt(&pageOk);
        const int perPage = ServiceContext::param(request, "per_page").toInt(&sizeOk);
        // page counts from 1, and per_page must lie between 1 and MaxPageSize.
        if (!pageOk || !sizeOk || page < 1 || perPage < 1 || perPage > MaxPageSize)
            return ServiceContext::answerError(response, 400);
        const QJsonArray all = m_context.readArray(DataFileNames::Skins);
        QJsonArray skins;
        // The offset is kept in 64 bits, so a large page number does not overflow. Page 3 with
        // per_page 20 starts at index 40 and copies up to index 59, stopping early at the array's
        // end; a page past the end answers an empty list.
        const qint64 first = qint64(page - 1) * perPage;
        for (qint64 i = first; i < all.size() && i < first + perPage; ++i) {
            // The cast stays within int because i is below all.size().
            const QJsonObject skin = all.at(static_cast<int>(i)).toObject();
            skins.append(QJsonObject{
                {key("title"), skin.value(key("title")).toString()},
                {key("image_url"), ServiceContext::fileUrl(request, skin.value(key("image")).toString())},
                {key("download_url"), ServiceContext::fileUrl(request, skin.value(key("package")).toString())},
                {key("md5"), m_context.md5Of(request, skin.value(key("package")).toString())},
                {key("force_update"), skin.value(key("force_update")).toBool()},
                {key("created_at"), skin.value(key("created_at")).toString()},
            });
        }
        ServiceContext::answerJson(response, {{key("result"), true}, {key("skins"), skins}});
    });

    // The profile names a second address whose body is the page's address.
    server.Get("/api/v1/profile", [this](const Request &request, Response &response) {
        const QString title = ServiceContext::param(request, "title");
        const QString time = ServiceContext::param(request, "time");
        // Both title and a valid time are required.
        if (title.isEmpty() || !ServiceContext::isTimeStamp(time))
            return ServiceContext::answerError(response, 400);
        const QJsonObject profile = m_context.readObject(DataFileNames::Profile).value(title).toObject();
        const QString published = profile.value(key("time")).toString();
        QJsonObject answer{{key("download"), QString()}, {key("time"), published}};
        // Only a strictly later published time yields a download address; otherwise download stays
        // empty, and time still carries the published value.
        if (ServiceContext::isTimeStamp(published) && published > time) {
            // The title is percent-encoded, so any characters in it reach the page route intact as
            // its query.
            const QString download = ServiceContext::baseUrl(request) + QStringLiteral("/api/v1/profile/page?title=")
                + QString::fromLatin1(QUrl::toPercentEncoding(title));
            answer.insert(key("download"), download);
        }
        ServiceContext::answerJson(response, {{key("profile"), answer}});
    });
    server.Get("/api/v1/profile/page", [this](const Request &request, Response &response) {
        const QJsonObject profile =
            m_context.readObject(DataFileNames::Profile).value(ServiceContext::param(request, "title")).toObject();
        const QString page = profile.value(key("page")).toString();
        // An unknown title, or a profile without a page, answers 404.
        if (page.isEmpty())
            return ServiceContext::answerError(response, 404);
        // The body is the address of the page file as plain text, not the page itself.
        ServiceContext::answerText(response, ServiceContext::fileUrl(request, page).toUtf8(), "text/plain; charset=utf-8");
    });
}
