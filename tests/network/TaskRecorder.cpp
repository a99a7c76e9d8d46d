/*
 * Appends each progress report, stamped with the milliseconds since the recorder was made, under a
 * mutex, because reports come from a library thread while the test thread reads them.
 */
#include "TaskRecorder.h"

#include <QMutexLocker>

void TaskRecorder::callback(CV_TaskHandle, int state, int percent, void *context)
{
    auto *recorder = static_cast<TaskRecorder *>(context);
    QMutexLocker locker(&recorder->m_mutex);
    recorder->m_reports.append({state, percent, recorder->m_clock.elapsed()});
}

QVector<TaskRecorder::Report> TaskRecorder::reports() const
{
    QMutexLocker locker(&m_mutex);
    return m_reports;
}

int TaskRecorder::finalState() const
{
    QMutexLocker locker(&m_mutex);
    if (m_reports.isEmpty())
        return -1;
    const int state = m_reports.last().state;
    // Any other last state ends the task.
    const bool progress = state == CV_StateWaiting || state == CV_StateConnecting || state == CV_StateReceiving;
    return progress ? -1 : state;
}
