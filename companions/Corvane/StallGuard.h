#pragma once

#include <curl/curl.h>

#include <chrono>

// Ends a transfer after a stretch without a single byte in either
// direction. libcurl's own low-speed check averages over several seconds,
// so a peer that sends a burst and then falls silent would keep a transfer
// alive well past the stall time.
class StallGuard
{
public:
    explicit StallGuard(std::chrono::milliseconds limit) : m_limit(limit) {}

    // The guard must outlive the transfer on easy.
    void attach(CURL *easy);
    // Whether the guard ended the transfer (libcurl then reports it as
    // aborted by a callback).
    bool hasStalled() const { return m_stalled; }
    // code, with a stall the guard caused reported as the time-out it is.
    CURLcode classify(CURLcode code) const;

private:
    static int onProgress(void *self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);

    std::chrono::milliseconds m_limit;
    curl_off_t m_lastBytes = -1;
    std::chrono::steady_clock::time_point m_lastChange;
    bool m_stalled = false;
};
