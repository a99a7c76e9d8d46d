#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The online catalogue's answers: JSON objects whose "result" must be true.
namespace ORBSkinCatalogueAnswer {

// The object, or an empty one when the body is no object or "result" is not
// true; error gets the parser's text when it is no JSON at all.
QJsonObject parse(const QString &body, QString *error = nullptr);
// The address of a request: "/api/v1/skin/4" + pathAndQuery on the
// workbench service.
QString url(const QString &pathAndQuery);

} // namespace ORBSkinCatalogueAnswer
