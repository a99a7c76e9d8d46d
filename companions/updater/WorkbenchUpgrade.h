#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class ORBChannelManager;

// The updater's "-Check": asks the workbench service for a newer build of
// the workbench's own channel, downloads and checks it and installs it as a
// new version folder beside the one in use, where the loader finds it.
// The work runs on the channel manager's thread; finished() always follows.
class WorkbenchUpgrade : public QObject
{
    Q_OBJECT
public:
    // updaterFolder: "<root>/Channels/ORBHomePage/Update".
    WorkbenchUpgrade(const QString &updaterFolder, const QString &userDataFolder, QObject *parent = nullptr);
    ~WorkbenchUpgrade() override;

    void start();

signals:
    void finished(bool upgraded);

private:
    void installed(const QStringList &channels);

    QString m_workbenchFolder;
    QString m_userDataFolder;
    std::unique_ptr<ORBChannelManager> m_manager;
};
