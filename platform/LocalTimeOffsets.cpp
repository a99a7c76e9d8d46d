#include "LocalTimeOffsets.h"

namespace {

// Zone rules change the offset a few times a year, never twice within a
// week (the shortest spell in force is a month of Ramadan), so one sample a
// week finds every change; the exact second is then found by halving. Ten
// years of daily samples took more of the start than the rest of the crash
// handler.
constexpr time_t kSampleStep = 7 * 24 * 60 * 60;

long offsetOf(time_t moment)
{
    std::tm local {};
    ::localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// The first second at which the offset is no longer the one at `before`.
time_t changeBetween(time_t before, time_t after)
{
    const long offset = offsetOf(before);
    while (after - before > 1) {
        const time_t middle = before + (after - before) / 2;
        if (offsetOf(middle) == offset)
            before = middle;
        else
            after = middle;
    }
    return after;
}

} // namespace

void LocalTimeOffsets::prepare(time_t from, int years)
{
    ::tzset();
    m_initial = offsetOf(from);
    m_count = 0;
    long current = m_initial;
    const time_t end = from + time_t(years) * 366 * kSampleStep;
    for (time_t sample = from; sample < end && m_count < MaxChanges; sample += kSampleStep) {
        const time_t next = sample + kSampleStep;
        const long offset = offsetOf(next);
        if (offset == current)
            continue;
        m_changes[m_count++] = {changeBetween(sample, next), offset};
        current = offset;
    }
}

long LocalTimeOffsets::offsetAt(time_t moment) const
{
    // The last change at or before the moment, by halving.
    int low = 0;
    int high = m_count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_changes[middle].from <= moment)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? m_initial : m_changes[low - 1].offset;
}
