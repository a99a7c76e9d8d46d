#pragma once

#include "ORBTraceComponent.h"
#include "ORBUserTraceRecord.h"

#include <QMutex>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <memory>
#include <thread>

// Where the workbench records usage events: one call per event, from any
// thread. Each event becomes a trace record with its defaults filled and is
// handed to the usage-trace component, which caches and uploads it without
// making the caller wait. While the registry switch "UserTraceLog" under the
// Debug key is on (read once), the record is also appended to
// "userTraceLog.txt" in the install folder.
//
// The component and what every record shares (the mirror switch, the
// program's version, the machine's channel version) are loaded on a thread
// of their own, as they were a good part of a start before the window
// showed; records made meanwhile wait for it in order, with the user and
// edition they were made under.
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
    bool waitForUpload(int timeoutMs) const { return loaded().component.waitForUpload(timeoutMs); }
    // Returns once every record made so far has reached the component and
    // the mirror file.
    void waitUntilDelivered() const { loaded(); }
    static constexpr int ExitFlushTimeoutMs = 1000;

    static inline const QString MirrorFileName = QStringLiteral("userTraceLog.txt");
    // Where the component writes the identifier, below the current user's hive.
    static inline const QString HardwareIdKeyPath = QStringLiteral("Software\\Kelmar\\ORB");

private:
    struct Loaded
    {
        explicit Loaded(const QString &programPath);

        const bool mirrorEnabled;
        const QString fileVersion;
        const QString applicationName;
        const QString channelVersion;
        const ORBTraceComponent component;
    };
    // A record made before the component was loaded.
    struct Waiting
    {
        ORBUsageEvent event;
        QString registryUserName;
        int editionTag = 0;
    };
    // As many as the component's cache holds; a record beyond waits for the
    // component.
    static constexpr int MaxWaiting = ORBTraceComponent::CacheItemMaxCount;

    ORBUserDataLogUtils();
    ~ORBUserDataLogUtils();
    void load(const QString &programPath);
    // Waits for the loading thread.
    const Loaded &loaded() const;
    void record(const ORBUsageEvent &event);
    void deliver(const Waiting &waiting);
    void mirror(const ORBUserTraceRecord &record);

    mutable QMutex m_mutex;
    mutable QWaitCondition m_ready;
    std::unique_ptr<const Loaded> m_loaded;
    bool m_delivering = true;
    QVector<Waiting> m_waiting;
    QMutex m_mirrorMutex;
    std::thread m_loader;
};
