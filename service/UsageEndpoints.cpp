/*
 * Accepts uploaded usage records on one route: the body is parsed as a JSON array of objects or as
 * one JSON object per line, each record gets the same arrival time and is appended to the usage
 * record file through the service context. Any part that is not an object, an empty batch or more
 * than MaxRecords records answers 400 before anything is written.
 */
#include "UsageEndpoints.h"

#include "JsonKey.h"
#include "ServiceContext.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>

namespace {

// The records of the body; false when any part is not a JSON object, so a
// batch is stored whole or not at all.
bool parseRecords(const QByteArray &body, QVector<QJsonObject> *records)
{
    const QJsonDocument whole = QJsonDocument::fromJson(body);
    // Only a body that parses whole as an array takes this path; any other body, a lone object
    // included, is read line by line.
    if (whole.isArray()) {
        for (const QJsonValue &value : whole.array()) {
            if (!value.isObject())
                return false;
            records->append(value.toObject());
        }
        return true;
    }
    for (const QByteArray &line : body.split('\n')) {
        // Blank lines and trailing newlines are skipped, so "{...}\n\n" yields one record.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            return false;
        records->append(document.object());
    }
    return true;
}

} // namespace

UsageEndpoints::UsageEndpoints(ServiceContext &context)
    : m_context(context)
{
}

void UsageEndpoints::registerRoutes(httplib::Server &server)
{
    server.Post("/api/usage/v1/records", [this](const httplib::Request &request, httplib::Response &response) {
        QVector<QJsonObject> records;
        // An empty body, or one holding only blank lines, parses but leaves no records and so also
        // answers 400.
        if (!parseRecords(QByteArray::fromStdString(request.body), &records) || records.isEmpty()
            || records.size() > MaxRecords)
            return ServiceContext::answerError(response, 400);
        // The time is taken once, so every record of one request carries the same "received"
        // value.
        const QString received = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        for (QJsonObject record : records) {
            record.insert(key("received"), received);
            // The first failed append ends the request with 500; the records after it are not
            // attempted.
            if (!m_context.appendRecord(QStringLiteral("usage/records.jsonl"), record))
                return ServiceContext::answerError(response, 500);
        }
        // "stored" is the number of records in the batch.
        ServiceContext::answerJson(response, {{key("result"), true}, {key("stored"), records.size()}});
    });
}
