/*
 * Writes prefixed trace lines to Qt's debug output while the registry's TraceLog switch is on.
 */
#include "ORBDebugUtils.h"

#include "ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QDebug>

namespace ORBDebugUtils {

namespace {
const QString kPrefix = QStringLiteral("**********ORBTraceLog ");
}

bool isTraceLogEnabled()
{
    // A function-local static: the registry is read once, on the first call, and later changes to
    // the switch are not seen.
    static const bool enabled =
        RegistrySettings(ORBRegistryRoots::Debug).value(ORBRegistryRoots::TraceLogValue, false).toBool();
    return enabled;
}

void traceLog(const QString &text)
{
    if (isTraceLogEnabled())
        qDebug().noquote() << kPrefix + text;
}

void traceLog(const QString &text, const QVariant &value)
{
    // The value is formatted by QDebug itself after the text.
    if (isTraceLogEnabled())
        qDebug().noquote() << kPrefix + text << value;
}

} // namespace ORBDebugUtils
