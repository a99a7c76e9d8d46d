/*
 * Reaches the download library by path and export name. libraryPath searches beside the program,
 * then a "Service" folder next to a "Core" folder, then under the install root taken from the path
 * or the registry. resolve loads that path and looks up one export. Each wrapper casts the export
 * to the type declared in the library's header and turns a missing export into an empty, false or
 * 0 result.
 */
#include "ORBDownloadLibrary.h"

#include "ORBRegistryRoots.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

namespace ORBDownloadLibrary {

namespace {

// The pointer points into the QString's own UTF-16 data and is valid only while that string lives,
// which the callers' arguments do for the length of the call.
const char16_t *wide(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

QString installRoot(const QString &applicationFolder)
{
    const QString lowered = applicationFolder.toLower();
    // Searched on a lower-cased copy but cut from the original, so "/opt/ORB/Apps/Dorvel/2" gives
    // "/opt/ORB"; "/apps/" is tried before "/channels/".
    for (const QLatin1String marker : {QLatin1String("/apps/"), QLatin1String("/channels/")}) {
        const int at = lowered.indexOf(marker);
        if (at >= 0)
            return applicationFolder.left(at);
    }
    // Without either marker, the registry's install path is used, which is empty when unset.
    return RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::PathValue, QString()).toString();
}

template <typename Function>
Function resolveAs(const char *exportName)
{
    // The target type comes from decltype of the header's declaration at each call site.
    return reinterpret_cast<Function>(resolve(exportName));
}

} // namespace

QString libraryPath(const QString &applicationFolder)
{
    const QString folder = QDir::fromNativeSeparators(applicationFolder);
    const QString fileName = PlatformNames::fileName(LibraryName);
    const QString besideProgram = folder + QLatin1Char('/') + fileName;
    // A library beside the program wins over every other place.
    if (QFile::exists(besideProgram))
        return besideProgram;
    if (folder.contains(QLatin1String("/Core/")))
        return folder + QStringLiteral("/../Service/") + fileName;

    QString version = RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::VersionValue, QString()).toString();
    if (version.isEmpty())
        version = QStringLiteral("1");
    const QString root = QDir::fromNativeSeparators(installRoot(folder));
    if (root.isEmpty() || !QDir(root).exists())
        return QString();
    const QString versioned = root + QStringLiteral("/Core/") + version + QStringLiteral("/Service/") + fileName;
    return QFile::exists(versioned) ? versioned : root + QStringLiteral("/Core/Service/") + fileName;
}

QFunctionPointer resolve(const char *exportName)
{
    const QString path = libraryPath(QCoreApplication::applicationDirPath());
    if (path.isEmpty())
        return nullptr;
    // Loaded once per process and kept: QLibrary counts the loads, and the
    // library's tasks outlive any one call.
    QLibrary library(path);
    return library.resolve(exportName);
}

QString httpGet(const QString &url)
{
    const auto function = resolveAs<decltype(&::httpGet)>("httpGet");
    // A missing export gives an empty text.
    return function ? QString::fromUtf16(function(wide(url))) : QString();
}

QString httpPost(const QString &url, const QString &body, const QString &contentType)
{
    const auto function = resolveAs<decltype(&::httpPost)>("httpPost");
    return function ? QString::fromUtf16(function(wide(url), wide(body), wide(contentType))) : QString();
}

bool downloadTinyFile(const QString &url, const QString &localPath)
{
    const auto function = resolveAs<decltype(&::CV_DownloadTinyFile)>("CV_DownloadTinyFile");
    // Any nonzero result counts as success.
    return function && function(wide(url), wide(localPath)) != 0;
}

CV_TaskHandle createTask(const QString &url, const QString &localPath, CV_ProgressCallback callback, void *context)
{
    const auto function = resolveAs<decltype(&::CV_CreateTask)>("CV_CreateTask");
    // Gives handle 0 when the export is missing.
    return function ? function(wide(url), wide(localPath), callback, 0, context, 1) : 0;
}

void deleteTask(CV_TaskHandle task)
{
    // Does nothing when the export is missing.
    if (const auto function = resolveAs<decltype(&::CV_DeleteTask)>("CV_DeleteTask"))
        function(task);
}

} // namespace ORBDownloadLibrary
