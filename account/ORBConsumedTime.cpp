/*
 * Times a scope from construction to destruction and writes one severity-tagged trace line when it
 * ends.
 */
#include "ORBConsumedTime.h"

#include "core/ORBDebugUtils.h"

ORBConsumedTime::ORBConsumedTime(const QString &name)
    : m_name(name)
{
    m_timer.start();
}

ORBConsumedTime::~ORBConsumedTime()
{
    // Nanoseconds over a million give fractional milliseconds: 1234567 ns becomes 1.234567 ms.
    ORBDebugUtils::traceLog(traceLine(m_name, m_timer.nsecsElapsed() / 1000000.0));
}

QString ORBConsumedTime::severity(double elapsedMs)
{
    // Limits are strict, so exactly 1000 ms is "warning" and exactly 500 ms is "normal".
    if (elapsedMs > 1000)
        return QStringLiteral("warning!");
    if (elapsedMs > 500)
        return QStringLiteral("warning");
    return QStringLiteral("normal");
}

QString ORBConsumedTime::traceLine(const QString &name, double elapsedMs)
{
    return QStringLiteral("******[") + severity(elapsedMs) + QStringLiteral("]") + name
           + QStringLiteral("  time[%1ms]").arg(QString::number(elapsedMs));
}
