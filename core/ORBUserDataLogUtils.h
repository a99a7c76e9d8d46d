#pragma once

#include "ORBUserTraceRecord.h"

#include <QMutex>
#include <QString>

// Where the workbench records usage events: one call per event, from any
// thread. Each event becomes a trace record with its defaults filled; while
// the registry switch "UserTraceLog" under the Debug key is on (read once),
// the record is also appended to "userTraceLog.txt" in the install folder.
class ORBUserDataLogUtils
{
public:
    static ORBUserDataLogUtils &instance();

    void recordAutomaticEvent(const QString &operation, const QString &detail = QString(),
                              const QString &third = QString(), const QString &userName = QString(),
                              const QString &productName = QString(), const QString &version = QString());
    void recordManualEvent(const QString &operation, const QString &detail = QString(),
                           const QString &third = QString(), const QString &userName = QString(),
                           const QString &productName = QString(), const QString &version = QString());

    // The machine's identifier as last written under the workbench's root
    // key; empty when none was.
    QString hardwareId() const;

    static inline const QString MirrorFileName = QStringLiteral("userTraceLog.txt");

private:
    ORBUserDataLogUtils();
    void record(const ORBUsageEvent &event);
    void mirror(const ORBUserTraceRecord &record);

    const bool m_mirrorEnabled;
    const QString m_fileVersion;
    const QString m_applicationName;
    const QString m_channelVersion;
    QMutex m_mirrorMutex;
};
