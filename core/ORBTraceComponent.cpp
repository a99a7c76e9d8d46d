/*
 * Finds and loads the trace component, sets its cache name and size, and keeps four more exports
 * as function pointers. The const methods call each pointer only when it was resolved. Strings
 * cross over as UTF-16 pointers into the caller's QStrings.
 */
#include "ORBTraceComponent.h"

#include "ORBInstallPaths.h"
#include "platform/PlatformNames.h"
#include "platform/ProcessList.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

const char16_t *wide(const QString &text)
{
    // The pointer is valid only while text lives; every caller passes it straight into one call,
    // so even temporaries last long enough.
    return reinterpret_cast<const char16_t *>(text.utf16());
}

} // namespace

QString ORBTraceComponent::libraryPath(const QString &applicationFolder)
{
    const QString fileName = PlatformNames::fileName(LibraryName);
    // Candidates are listed in search order; the first regular file wins, and when none exists the
    // path is empty.
    const QStringList candidates{QDir(applicationFolder).filePath(fileName),
                                 QDir::cleanPath(applicationFolder + QStringLiteral("/../Service/") + fileName),
                                 ORBInstallPaths::serviceFolder() + fileName};
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

ORBTraceComponent::ORBTraceComponent(const QString &applicationFolder)
{
    const QString path = libraryPath(applicationFolder);
    // Without a component every pointer stays null, so isLoaded is false and every call does
    // nothing.
    if (path.isEmpty())
        return;
    // Kept loaded for the life of the process: its upload thread runs on.
    QLibrary library(path);
    if (!library.load())
        return;
    using SetNameFunction = void (*)(const char16_t *);
    using SetCountFunction = void (*)(int);
    if (const auto setName = reinterpret_cast<SetNameFunction>(library.resolve("SetCacheFileName"))) {
        const QString program = QFileInfo(ProcessList::currentExecutablePath()).completeBaseName();
        // For example, an executable "/x/ORB" gives the cache name "ORBDataLog.db";
        // completeBaseName drops only the last suffix.
        setName(wide(program + CacheFileSuffix));
    }
    if (const auto setCount = reinterpret_cast<SetCountFunction>(library.resolve("SetCacheItemMaxCount")))
        setCount(CacheItemMaxCount);
    // isLoaded tests only this pointer; each of the other exports may be null on its own.
    m_upload = reinterpret_cast<UploadFunction>(library.resolve("UploadUserTraceInfo"));
    m_wait = reinterpret_cast<WaitFunction>(library.resolve("WaitForUpLoadUserTraceLog"));
    m_terminate = reinterpret_cast<TerminateFunction>(library.resolve("TerminateUpLoadTraceLog"));
    m_writeHardwareId = reinterpret_cast<HardwareIdFunction>(library.resolve("WriteHardWardID"));
}

void ORBTraceComponent::upload(const ORBUserTraceRecord &record) const
{
    if (m_upload)
        m_upload(wide(record.userName), wide(record.productName), wide(record.funcName), wide(record.funcData),
                 wide(record.remarks), wide(record.furtherInfo), wide(record.tags));
}

bool ORBTraceComponent::waitForUpload(int timeoutMs) const
{
    // A missing export counts as an upload that has not finished.
    return m_wait && m_wait(timeoutMs) != 0;
}

void ORBTraceComponent::terminateUpload() const
{
    if (m_terminate)
        m_terminate();
}

bool ORBTraceComponent::writeHardwareId(const QString &valueName, const QString &keyPath) const
{
    // A missing export or a zero result both give false.
    return m_writeHardwareId && m_writeHardwareId(wide(valueName), wide(keyPath)) != 0;
}
