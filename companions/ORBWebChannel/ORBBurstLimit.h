#pragma once

#include <QElapsedTimer>
#include <QVector>

// At most maxCount events in any windowMs: what a page may make the desktop
// open, so a script in a loop cannot start a browser or a viewer hundreds of
// times, while a person clicking links never meets the limit.
class ORBBurstLimit
{
public:
    ORBBurstLimit(int maxCount, qint64 windowMs);

    // True, and counted, when one more event fits.
    bool take();

private:
    const int m_maxCount;
    const qint64 m_windowMs;
    QElapsedTimer m_clock;
    QVector<qint64> m_times;  // of the events in the window, oldest first
};
