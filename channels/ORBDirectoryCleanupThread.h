#pragma once

#include "core/ORBThread.h"

#include <QDate>
#include <QStringList>

// Removes the folders of versions no longer in use: the workbench's own,
// every channel's and every application's under "Apps". It works only in a
// real install tree (the workbench started from a version folder of its
// channel), never follows a symbolic link, and runs only on a day with an
// update (or when none was ever recorded).
class ORBDirectoryCleanupThread : public ORBThread
{
    Q_OBJECT
public:
    // programs: the installed program of every channel, as the channel
    // list names them.
    ORBDirectoryCleanupThread(const QString &applicationFolder, const QStringList &programs,
                              QObject *parent = nullptr);

    // The day taken as today (tests move it).
    void setToday(const QDate &today) { m_today = today; }

    // A day as the OLE date number of "UpdateTime" (day 1 is 1899-12-31).
    static qint64 oleDay(const QDate &date);

signals:
    void cleanupSuccess();

protected:
    void threadRun() override;

private:
    bool isUpdateDay() const;
    void cleanWorkbench();
    void cleanChannels();
    void cleanApps();
    // Deletes the version folders in parent other than keep (with
    // keepNewer, only those older than keep).
    void removeOtherVersions(const QString &parent, const QString &keep, bool keepNewer);
    void removeFolder(const QString &path);

    QString m_applicationFolder;
    QString m_installRoot;
    QStringList m_programs;
    QDate m_today;
};
