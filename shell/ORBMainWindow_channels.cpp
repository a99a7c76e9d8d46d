// The main window's channel upkeep: the channel check and the clean-up of
// old version folders at start, and the workbench's own update check.
#include "ORBMainWindow.h"

#include "ShellLog.h"
#include "account/ORBSysTitleWidget.h"
#include "channels/ORBChannelManager.h"
#include "channels/ORBChannelNames.h"
#include "channels/ORBChannelInstaller.h"
#include "channels/ORBDirectoryCleanupThread.h"
#include "channels/ORBInstallTree.h"
#include "channels/ORBUpgradeForUpdateThread.h"
#include "companions/ORBWebChannel/ORBWebFrame.h"
#include "core/ORBAppFiles.h"
#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {

const QString kUpdateIntervalValue = QStringLiteral("UpdateInterval");

} // namespace

void ORBMainWindow::startChannelWork()
{
    const QString folder = QCoreApplication::applicationDirPath();
    ORBChannelManager *channels = ORBChannelManager::instance();
    QStringList programs;
    for (int i = 0; i < channels->count(); ++i) {
        if (!channels->channel(i)->isWeb())
            programs.append(channels->channel(i)->target);
    }
    auto *cleanup = new ORBDirectoryCleanupThread(folder, programs, this);
    connect(cleanup, &ORBDirectoryCleanupThread::cleanupSuccess, this, &ORBMainWindow::slotCleanupDirSuccess,
            Qt::QueuedConnection);
    connect(cleanup, &QThread::finished, cleanup, &QObject::deleteLater);
    cleanup->start();
    if (ORBInstallTree::isInstalledApplicationFolder(folder)) {
        connect(channels->installer(), &ORBChannelInstaller::channelListReplaced, this,
                &ORBMainWindow::slotChannelListReplaced, Qt::QueuedConnection);
        connect(channels->installer(), &ORBChannelInstaller::installFinished, this,
                &ORBMainWindow::slotChannelsInstalled, Qt::QueuedConnection);
        const int delay = RegistrySettings(ORBRegistryRoots::Debug).value(ORBRegistryRoots::ChannelCheckDelayValue, 0).toInt();
        QTimer::singleShot(std::max(delay, 0), channels, &ORBChannelManager::startChecking);
    } else
        qCInfo(lcShell) << "not started from an install tree: the channels are not checked";
}

void ORBMainWindow::slotChannelListReplaced()
{
    // On a first start this is when the channels arrive at all.
    ORBChannelManager::instance()->loadChannels();
    m_titleBar->setChannels(&m_channelList);
    if (m_startedAfterPaint)
        rebuildPages();
    // The packages of channels the list brings come with the next check:
    // asked for now, a first start gets them without a restart. Once: a
    // service that offered a new list at every check would be asked forever.
    if (!m_channelsCheckedAgain) {
        m_channelsCheckedAgain = true;
        ORBChannelManager::instance()->checkAgain();
    }
}

void ORBMainWindow::slotChannelsInstalled(const QStringList &installed)
{
    // The start-work page shows them as installed, as after the software
    // manager's own installs.
    if (!m_startWorkFrame)
        return;
    for (const QString &name : installed) {
        // The workbench's own update is no application of the page's.
        if (name != ORBChannelNames::WorkbenchChannel)
            m_startWorkFrame->command(QStringLiteral("SoftWareInstallOver:") + name);
    }
}

void ORBMainWindow::slotCleanupDirSuccess()
{
    qCInfo(lcShell) << "old version folders cleaned up";
}

int ORBMainWindow::firstUpdateCheckDelay(const QTime &now)
{
    QRandomGenerator random(quint32(now.second() * 10000 + now.msec()));
    return int(UpdateCheckMinimumMs + (random.generate() % 10000) * 0.0001 * UpdateCheckSpreadMs);
}

void ORBMainWindow::setUpUpdateCheck()
{
    const int configured = RegistrySettings(ORBRegistryRoots::Options).value(kUpdateIntervalValue, 0).toInt();
    connect(&m_updateCheckTimer, &QTimer::timeout, this, &ORBMainWindow::slotCheckUpdate, Qt::UniqueConnection);
    m_updateCheckTimer.start(configured > 0 ? configured : firstUpdateCheckDelay(QTime::currentTime()));
}

void ORBMainWindow::slotCheckUpdate()
{
    m_updateCheckTimer.setInterval(UpdateCheckRepeatMs);
    auto *check = new ORBUpgradeForUpdateThread(QCoreApplication::applicationDirPath(), ORBAppFiles::userDataFolder(),
                                                this);
    connect(check, &ORBUpgradeForUpdateThread::sigChecked, this, &ORBMainWindow::slotStartCheckUpdate,
            Qt::QueuedConnection);
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    check->start();
}
