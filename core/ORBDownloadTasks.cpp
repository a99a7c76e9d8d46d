#include "ORBDownloadTasks.h"

#include <QMutexLocker>

ORBDownloadTasks &ORBDownloadTasks::instance()
{
    static ORBDownloadTasks tasks;
    return tasks;
}

bool ORBDownloadTasks::createTask(const QString &url, const QString &localPath, CV_ProgressCallback callback,
                                  void *context)
{
    QMutexLocker locker(&m_mutex);
    if (m_tasks.contains(keyOf(url)))
        return true;
    // Under the lock, so two threads asking at once start one task; the
    // library never calls back from inside CV_CreateTask.
    const CV_TaskHandle task = ORBDownloadLibrary::createTask(url, localPath, callback, context);
    if (task <= 0)
        return false;
    m_tasks.insert(keyOf(url), task);
    return true;
}

void ORBDownloadTasks::deleteTask(const QString &url)
{
    CV_TaskHandle task = 0;
    {
        QMutexLocker locker(&m_mutex);
        task = m_tasks.take(keyOf(url));
    }
    // Outside the lock: the library waits for a running callback of the
    // task, which may itself be using this table.
    if (task > 0)
        ORBDownloadLibrary::deleteTask(task);
}

bool ORBDownloadTasks::contains(const QString &url) const
{
    QMutexLocker locker(&m_mutex);
    return m_tasks.contains(keyOf(url));
}
