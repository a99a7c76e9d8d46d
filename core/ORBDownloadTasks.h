#pragma once

#include "ORBDownloadLibrary.h"

#include <QHash>
#include <QMutex>
#include <QString>

// The process-wide table of background downloads, keyed by the lower-cased
// URL, so that one address is downloaded once however many callers ask for
// it. Safe to use from any thread, progress callbacks included.
class ORBDownloadTasks
{
public:
    static ORBDownloadTasks &instance();

    // Starts a task for url unless the table has one; true when a task for
    // url is in the table afterwards. Only the first caller's callback hears
    // of the download.
    bool createTask(const QString &url, const QString &localPath, CV_ProgressCallback callback, void *context);
    // Removes url's entry and stops its task (the library keeps the partial
    // file for a later task to continue).
    void deleteTask(const QString &url);
    bool contains(const QString &url) const;

private:
    static QString keyOf(const QString &url) { return url.toLower(); }

    mutable QMutex m_mutex;
    QHash<QString, CV_TaskHandle> m_tasks;
};
