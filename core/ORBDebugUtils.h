#pragma once

#include <QString>
#include <QVariant>

// The workbench's debug trace: lines "**********ORBTraceLog <text>" on Qt's
// debug channel, written only while the registry switch "TraceLog" under the
// Debug key is true. The switch is read once, before the first trace.
namespace ORBDebugUtils {

void traceLog(const QString &text);
void traceLog(const QString &text, const QVariant &value);

bool isTraceLogEnabled();

} // namespace ORBDebugUtils
