#pragma once

#include <QString>

// Time-outs and limits of the library's transfers, from the values of the
// "Download" key under the workbench's root (read when a request or task
// starts, so support and tests can tighten them without a rebuild).
struct TransferSettings
{
    static inline const QString Key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Kelmar\\ORB\\Download");

    long connectTimeoutMs = 15000;  // "ConnectTimeout", milliseconds
    long stallTimeoutSec = 30;      // "StallTimeout", seconds without a byte either way
    int retries = 3;                // "Retries" after a transient failure
    int retryDelayMs = 1000;        // "RetryDelay", doubled for each further retry
    qint64 maxFileBytes = qint64(8) << 30; // "MaxFileSize" of a task's file
    int maxTransfers = 4;           // "MaxTransfers" running at once; the rest wait

    // In-memory bodies and tiny files are never larger than this.
    static constexpr qint64 MaxBodyBytes = qint64(16) << 20;
    static constexpr int MaxRedirects = 5;
    static constexpr int MaxRetryDelayMs = 30000;

    static TransferSettings load();
    // The pause before retry number attempt (1 for the first retry).
    int retryDelayFor(int attempt) const;
};
