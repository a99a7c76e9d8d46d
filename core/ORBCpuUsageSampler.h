#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// How busy one process keeps the machine: the share, in percent, of all
// processors' time together that the process used between two readings.
class ORBCpuUsageSampler
{
public:
    static constexpr int MinimumIntervalMs = 251;

    explicit ORBCpuUsageSampler(qint64 pid);

    // Since the previous reading; the first reading covers the process's
    // life so far. Asked again within MinimumIntervalMs, gives the previous
    // reading, as so short a window says nothing. -1 when the process is gone.
    double usage();

private:
    const qint64 m_pid;
    qint64 m_processTicks = 0;
    qint64 m_systemTicks = -1;
    double m_last = 0;
    QElapsedTimer m_sinceLast;
};
