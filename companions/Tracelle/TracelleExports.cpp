/*
 * Exposes the trace engine as C functions. Each converts its UTF-16 arguments to QString and
 * forwards them to the single TraceEngine instance, except WriteHardWardID, which writes the
 * machine identifier into the current user's registry hive.
 */
#include "Tracelle.h"

#include "HardwareId.h"
#include "TraceEngine.h"
#include "platform/RegistrySettings.h"

namespace {

QString fromWide(const char16_t *text)
{
    // A null pointer gives a null QString, so an absent text is stored as empty.
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace

void SetCacheFileName(const char16_t *fileName)
{
    TraceEngine::instance().setCacheFileName(fromWide(fileName));
}

void SetCacheItemMaxCount(int count)
{
    TraceEngine::instance().setMaxCount(count);
}

void UploadUserTraceInfo(const char16_t *userName, const char16_t *productName, const char16_t *funcName,
                         const char16_t *funcData, const char16_t *remarks, const char16_t *furtherInfo,
                         const char16_t *tags)
{
    TraceEngine::instance().record({fromWide(userName), fromWide(productName), fromWide(funcName), fromWide(funcData),
                                    fromWide(remarks), fromWide(furtherInfo), fromWide(tags)});
}

int WaitForUpLoadUserTraceLog(int timeoutMs)
{
    return TraceEngine::instance().waitForUpload(timeoutMs) ? 1 : 0;
}

void TerminateUpLoadTraceLog(void)
{
    TraceEngine::instance().terminate();
}

int WriteHardWardID(const char16_t *valueName, const char16_t *keyPath)
{
    const QString name = fromWide(valueName);
    const QString key = fromWide(keyPath);
    const QString id = HardwareId::machineId();
    // Nothing is written when either name or the identifier is empty.
    if (name.isEmpty() || key.isEmpty() || id.isEmpty())
        return 0;
    RegistrySettings settings(QStringLiteral("HKEY_CURRENT_USER\\") + key);
    settings.setValue(name, id);
    settings.sync();
    // Success is judged by reading the value back after sync, not by the write itself.
    return settings.value(name, QString()).toString() == id ? 1 : 0;
}

long long GetDroppedUserTraceCount(void)
{
    return TraceEngine::instance().droppedCount();
}
