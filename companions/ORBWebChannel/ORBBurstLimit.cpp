/*
 * Sliding-window limiter: take() drops timestamps at least a window old, then counts the rest
 * against the maximum before recording the current time.
 */
#include "ORBBurstLimit.h"

ORBBurstLimit::ORBBurstLimit(int maxCount, qint64 windowMs) : m_maxCount(maxCount), m_windowMs(windowMs)
{
    m_clock.start();
}

bool ORBBurstLimit::take()
{
    const qint64 now = m_clock.elapsed();
    while (!m_times.isEmpty() && now - m_times.first() >= m_windowMs)
        m_times.removeFirst();
    if (m_times.size() >= m_maxCount)
        return false;
    m_times.append(now);
    return true;
}
