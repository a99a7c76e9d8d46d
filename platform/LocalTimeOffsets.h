#pragma once

#include <ctime>

// The local time's offset from UTC over the coming years, worked out while
// the process is healthy, so that a signal handler can turn "now" into local
// time by a table look-up: localtime_r takes a lock and may read the zone
// file, which a crashing process must not do. Each daylight-saving change of
// the zone rules in force (TZ, else /etc/localtime) is one entry.
class LocalTimeOffsets
{
public:
    static constexpr int MaxChanges = 128;

    // Fills the table from the moment given over the years given.
    void prepare(time_t from, int years);
    // The offset in seconds at the moment (the first one before the table's
    // start, the last one after its end). Async-signal-safe.
    long offsetAt(time_t moment) const;

private:
    struct Change
    {
        time_t from;
        long offset;
    };

    long m_initial = 0;
    Change m_changes[MaxChanges] = {};
    int m_count = 0;
};
