#pragma once

#include "ORBTraceComponent.h"
#include "ORBUserTraceRecord.h"

#include <QMutex>
#include <QString>

// Where the workbench records usage events: one call per event, from any
// thread. Each event becomes a trace record with its defaults filled and is
// handed to the usage-trace component, which caches and uploads it without
// making the caller wait. While the registry switch "UserTraceLog" under the
// Debug key is on (read once), the record is also appended to
// "userTraceLog.txt" in the install folder.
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

    // At exit: gives the component up to flushTimeoutMs to upload what it
    // holds (what is left stays cached for the next start), then stops it.
    void finishUpload(int flushTimeoutMs);
    // True when the component uploaded everything it held within timeoutMs.
    bool waitForUpload(int timeoutMs) const { return m_component.waitForUpload(timeoutMs); }
    static constexpr int ExitFlushTimeoutMs = 1000;

    static inline const QString MirrorFileName = QStringLiteral("userTraceLog.txt");
    // Where the component writes the identifier, below the current user's hive.
    static inline const QString HardwareIdKeyPath = QStringLiteral("Software\\Kelmar\\ORB");

private:
    ORBUserDataLogUtils();
    void record(const ORBUsageEvent &event);
    void mirror(const ORBUserTraceRecord &record);

    const bool m_mirrorEnabled;
    const QString m_fileVersion;
    const QString m_applicationName;
    const QString m_channelVersion;
    const ORBTraceComponent m_component;
    QMutex m_mirrorMutex;
};
