#pragma once

#include "companions/Corvane/Corvane.h"

#include <QFunctionPointer>
#include <QString>

// The workbench's road to the download library "Corvane.dll": found on every
// call (application folder, the "Core" service folder, the install root from
// the registry), loaded, and its exports resolved by name. A missing library
// or export makes the call fail quietly, as the results below say.
namespace ORBDownloadLibrary {

inline const QString LibraryName = QStringLiteral("Corvane.dll");

// Where the library is looked for from applicationFolder; empty when the
// install root is unknown.
QString libraryPath(const QString &applicationFolder);
// The export name of the library found from this program's folder; null when
// the library or the export is missing.
QFunctionPointer resolve(const char *exportName);

// The body, or an empty text on any failure.
QString httpGet(const QString &url);
QString httpPost(const QString &url, const QString &body = QString(), const QString &contentType = QString());
bool downloadTinyFile(const QString &url, const QString &localPath);
// The new task's handle, or 0 when none was started.
CV_TaskHandle createTask(const QString &url, const QString &localPath, CV_ProgressCallback callback, void *context);
void deleteTask(CV_TaskHandle task);

} // namespace ORBDownloadLibrary
