/*
 * Reads the transfer settings from the registry key. Each value keeps its default when absent and
 * is raised to its minimum when set lower.
 */
#include "TransferSettings.h"

#include "platform/RegistrySettings.h"

#include <algorithm>

TransferSettings TransferSettings::load()
{
    const RegistrySettings values(Key);
    TransferSettings settings;
    // For example, a ConnectTimeout of 50 becomes 100, and a negative Retries becomes 0.
    auto read = [&values](const char *name, auto fallback, auto lowest) {
        const auto value = decltype(fallback)(values.value(QLatin1String(name), qint64(fallback)).toLongLong());
        return std::max(value, decltype(fallback)(lowest));
    };
    settings.connectTimeoutMs = read("ConnectTimeout", settings.connectTimeoutMs, 100L);
    settings.stallTimeoutSec = read("StallTimeout", settings.stallTimeoutSec, 1L);
    settings.retries = read("Retries", settings.retries, 0);
    settings.retryDelayMs = read("RetryDelay", settings.retryDelayMs, 0);
    settings.maxFileBytes = read("MaxFileSize", settings.maxFileBytes, qint64(1));
    settings.maxTransfers = read("MaxTransfers", settings.maxTransfers, 1);
    return settings;
}

int TransferSettings::retryDelayFor(int attempt) const
{
    qint64 delay = retryDelayMs;
    // With 1000 ms, retry 3 waits 4000 ms; retry 6 would reach 32000 and is capped at 30000.
    // Doubling stops once the cap is reached.
    for (int i = 1; i < attempt && delay < MaxRetryDelayMs; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, MaxRetryDelayMs));
}
