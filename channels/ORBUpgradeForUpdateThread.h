#pragma once

#include "core/ORBThread.h"

// Keeps the updater current: asks the workbench service whether a newer
// updater exists and, when there is one, downloads it, checks its MD5 and
// puts it in place of the updater folder ("../Update" beside the
// application folder). sigChecked() always follows, so that the updater can
// then be started.
class ORBUpgradeForUpdateThread : public ORBThread
{
    Q_OBJECT
public:
    ORBUpgradeForUpdateThread(const QString &applicationFolder, const QString &userDataFolder,
                              QObject *parent = nullptr);

    // The longest a download may take before it is given up.
    static constexpr int DownloadLimitMs = 30 * 60 * 1000;

    QString updaterFolder() const;

signals:
    void sigChecked();

protected:
    void threadRun() override;

private:
    void upgrade();
    // True when url arrived complete at path.
    static bool download(const QString &url, const QString &path);

    QString m_applicationFolder;
    QString m_userDataFolder;
};
