#pragma once

#include "ORBChannelsUpdateInfo.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <atomic>

// The update check: asks the workbench service for a newer channel list and
// fetches it, then asks which channels have newer packages, and hands the
// answer on with checkUpdateOver. Lives on the channel manager's thread.
class ORBChannelUpdate : public QObject
{
    Q_OBJECT
public:
    ORBChannelUpdate(const QString &applicationFolder, const QString &userDataFolder, QObject *parent = nullptr);

    // Asks only about these channels (registry names) and leaves the
    // channel list alone: the updater's check of the workbench itself.
    void restrictToChannels(const QStringList &names) { m_onlyChannels = names; }

    // The request texts, exactly as the service has always been sent them.
    static QString channelInfoUrl(const QString &version, int tag, const QString &updatedAt);
    static QString upgradeUrl(const QString &version, int tag, const QString &ids, const QString &versions);

signals:
    void checkUpdateOver(ORBChannelsUpdateInfo channelsInfo);
    // A request of the check got no answer; the check ended without result.
    void netWorkError();

public slots:
    void startCheckSlot();
    void cancelCheckSlot() { m_cancelled = true; }

private:
    // False when the service did not answer.
    bool refreshChannelList(const QString &version, int tag);
    QString askForUpgrades(const QString &version, int tag);
    void readUpgradeAnswer(const QString &answer);

    QString m_applicationFolder;
    QString m_userDataFolder;
    QStringList m_onlyChannels;
    ORBChannelsUpdateInfo m_info;
    QString m_listAnswer;
    QString m_upgradeAnswer;
    // Channel id to "name,path", built while asking.
    QHash<int, QString> m_channelsById;
    std::atomic_bool m_cancelled{false};
};
