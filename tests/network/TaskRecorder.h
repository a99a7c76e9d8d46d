#pragma once

#include "companions/Corvane/Corvane.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QVector>

// Collects the progress reports of one download task, which arrive on a
// thread of the library.
class TaskRecorder
{
public:
    struct Report
    {
        int state;
        int percent;
        qint64 atMs;
    };

    TaskRecorder() { m_clock.start(); }

    static void callback(CV_TaskHandle task, int state, int percent, void *context);

    QVector<Report> reports() const;
    // The final state (8 or a failure), or -1 while the task runs.
    int finalState() const;
    bool isFinished() const { return finalState() >= 0; }

private:
    mutable QMutex m_mutex;
    QVector<Report> m_reports;
    QElapsedTimer m_clock;
};
