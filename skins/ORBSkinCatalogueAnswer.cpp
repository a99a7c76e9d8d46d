/*
 * Parses a catalogue reply into its top-level object, keeping it only when "result" is true, and
 * builds request addresses under the skin path on the workbench service.
 */
#include "ORBSkinCatalogueAnswer.h"

#include "core/ORBServiceHosts.h"

#include <QJsonDocument>

namespace ORBSkinCatalogueAnswer {

QJsonObject parse(const QString &body, QString *error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    // Valid JSON whose result is false yields an empty object but leaves error untouched.
    if (error && parseError.error != QJsonParseError::NoError)
        *error = parseError.errorString();
    if (!document.isObject() || !document.object().value(QLatin1String("result")).toBool())
        return {};
    return document.object();
}

QString url(const QString &pathAndQuery)
{
    return ORBServiceHosts::url(ORBServiceHosts::WorkbenchService, QStringLiteral("/api/v1/skin/4") + pathAndQuery);
}

} // namespace ORBSkinCatalogueAnswer
