#include "StallGuard.h"

void StallGuard::attach(CURL *easy)
{
    m_lastBytes = -1;
    m_stalled = false;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &StallGuard::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

CURLcode StallGuard::classify(CURLcode code) const
{
    return code == CURLE_ABORTED_BY_CALLBACK && m_stalled ? CURLE_OPERATION_TIMEDOUT : code;
}

int StallGuard::onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto *guard = static_cast<StallGuard *>(self);
    const auto now = std::chrono::steady_clock::now();
    const curl_off_t bytes = downloaded + uploaded;
    if (bytes != guard->m_lastBytes) {
        guard->m_lastBytes = bytes;
        guard->m_lastChange = now;
        return 0;
    }
    // Connecting has its own time-out; the stall time counts from then on
    // too, as the first byte may be long in coming.
    guard->m_stalled = now - guard->m_lastChange > guard->m_limit;
    return guard->m_stalled ? 1 : 0;
}
