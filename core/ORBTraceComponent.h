#pragma once

#include "ORBUserTraceRecord.h"

#include <QString>

// The workbench's road to the usage-trace component "Tracelle.dll": looked
// up beside the program, in "Service" beside the program's folder, then in
// the installed workbench's service folder; loaded once and its exports
// resolved by name. A missing component or export turns the matching call
// into nothing.
class ORBTraceComponent
{
public:
    static inline const QString LibraryName = QStringLiteral("Tracelle.dll");
    static inline const QString CacheFileSuffix = QStringLiteral("DataLog.db");
    static constexpr int CacheItemMaxCount = 300;

    // Loads the component found from applicationFolder and sets its cache
    // up: "<program base name>DataLog.db", at most 300 records.
    explicit ORBTraceComponent(const QString &applicationFolder);

    static QString libraryPath(const QString &applicationFolder);

    bool isLoaded() const { return m_upload != nullptr; }
    void upload(const ORBUserTraceRecord &record) const;
    // True when nothing is left to upload within timeoutMs.
    bool waitForUpload(int timeoutMs) const;
    void terminateUpload() const;
    bool writeHardwareId(const QString &valueName, const QString &keyPath) const;

private:
    using UploadFunction = void (*)(const char16_t *, const char16_t *, const char16_t *, const char16_t *,
                                    const char16_t *, const char16_t *, const char16_t *);
    using WaitFunction = int (*)(int);
    using TerminateFunction = void (*)();
    using HardwareIdFunction = int (*)(const char16_t *, const char16_t *);

    UploadFunction m_upload = nullptr;
    WaitFunction m_wait = nullptr;
    TerminateFunction m_terminate = nullptr;
    HardwareIdFunction m_writeHardwareId = nullptr;
};
