/*
 * Measures one process's share of all processors' time. usage reads the process's and the system's
 * tick counts, compares them with the previous reading and stores the new counts. The first call
 * backdates the system baseline to the process's start, so that reading covers the whole lifetime.
 */
#include "ORBCpuUsageSampler.h"

#include "platform/ProcessList.h"

#include <QThread>

ORBCpuUsageSampler::ORBCpuUsageSampler(qint64 pid) : m_pid(pid) {}

double ORBCpuUsageSampler::usage()
{
    // Readings closer together than MinimumIntervalMs return the cached value without touching the
    // counters.
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < MinimumIntervalMs)
        return m_last;
    const qint64 processTicks = ProcessList::cpuTicks(m_pid);
    const qint64 systemTicks = ProcessList::systemTicks();
    // Either count failing gives -1 and leaves the previous state unchanged.
    if (processTicks < 0 || systemTicks < 0)
        return -1;
    if (m_systemTicks < 0) {
        // The machine's time since the process started: its wall-clock
        // ticks on every processor.
        const qint64 lived = ProcessList::uptimeTicks() - qint64(ProcessList::startTime(m_pid));
        // Multiplies the lifetime's wall ticks by the processor count: 1000 ticks lived on 4
        // processors puts the baseline 4000 ticks back, matching process ticks counted from 0. A
        // negative lifetime counts as 0.
        m_systemTicks = systemTicks - qMax<qint64>(0, lived) * QThread::idealThreadCount();
    }
    const qint64 spent = systemTicks - m_systemTicks;
    // 50 process ticks over 400 system ticks gives 12.5; results are clamped to 0..100, and no
    // elapsed system time gives 0.
    m_last = spent > 0 ? qBound(0.0, 100.0 * double(processTicks - m_processTicks) / double(spent), 100.0) : 0.0;
    m_processTicks = processTicks;
    m_systemTicks = systemTicks;
    m_sinceLast.start();
    return m_last;
}
