/*
 * Drives one upgrade of the workbench channel. The constructor finds the folder of the newest
 * workbench version beside the updater. start() then creates a channel manager limited to that
 * channel and starts its check, and the manager's signals end in finished(). A network error
 * reports false. A finished install reports whether the workbench channel was among those
 * installed, after writing its version and date to the registry.
 */
#include "WorkbenchUpgrade.h"

#include "channels/ORBChannelConfig.h"
#include "channels/ORBChannelInstaller.h"
#include "channels/ORBChannelManager.h"
#include "channels/ORBChannelNames.h"
#include "channels/ORBChannelUpdate.h"
#include "channels/ORBDirectoryCleanupThread.h"
#include "core/ORBCompanionPaths.h"
#include "core/ORBProduct.h"
#include "core/ORBRegistryRoots.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QDate>
#include <QFileInfo>
#include <QTimer>

WorkbenchUpgrade::WorkbenchUpgrade(const QString &updaterFolder, const QString &userDataFolder, QObject *parent)
    : QObject(parent)
    , m_userDataFolder(userDataFolder)
{
    // The updater sits one level below the channel folder, so versions are searched in its parent;
    // a path that does not exist leaves m_workbenchFolder empty.
    const QString workbench = ORBCompanionPaths::NewestVersionFolder(
        updaterFolder + QStringLiteral("/.."), PlatformNames::fileName(ORBProduct::ExecutableName));
    if (QFileInfo::exists(workbench))
        m_workbenchFolder = QFileInfo(workbench).absolutePath();
}

WorkbenchUpgrade::~WorkbenchUpgrade() = default;

void WorkbenchUpgrade::start()
{
    if (m_workbenchFolder.isEmpty()) {
        // Emitted from the event loop rather than inside start(), so finished() always arrives
        // after start() has returned.
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    // The manager lives as long as this object; its updater is limited to the workbench channel
    // before checking starts.
    m_manager = std::make_unique<ORBChannelManager>(m_workbenchFolder, m_userDataFolder);
    m_manager->updater()->restrictToChannels({ORBChannelNames::WorkbenchChannel});
    connect(m_manager->updater(), &ORBChannelUpdate::netWorkError, this, [this] { emit finished(false); });
    connect(m_manager->installer(), &ORBChannelInstaller::installFinished, this,
            [this](const QStringList &channels) { installed(channels); });
    m_manager->startChecking();
}

void WorkbenchUpgrade::installed(const QStringList &channels)
{
    const bool upgraded = channels.contains(ORBChannelNames::WorkbenchChannel);
    // The registry is written only when the workbench channel was installed; other installed
    // channels leave it as it was.
    if (upgraded) {
        // The installed version, and the day whose next start tidies up.
        RegistrySettings root(ORBRegistryRoots::Root);
        root.setValue(ORBRegistryRoots::VersionValue,
                      ORBChannelConfig::installedVersion(ORBChannelNames::WorkbenchChannel));
        // The date is stored in the form oleDay gives for today.
        root.setValue(ORBChannelNames::UpdateTimeValue, ORBDirectoryCleanupThread::oleDay(QDate::currentDate()));
    }
    emit finished(upgraded);
}
