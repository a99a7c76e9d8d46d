/*
 * Wires the update check, the download and the installer onto one worker thread and drives that
 * thread. The constructor moves the three workers to m_thread and queues checkUpdateOver to the
 * download and then the installer, and downloadFinished to the installer. Queued calls to one
 * thread run in posting order, so setVersionInfoSlot has the answer before startInstallSlot can
 * run. Starting the thread runs one check, checkAgain queues another, and the destructor cancels,
 * stops and joins the thread before deleting the workers.
 */
#include "ORBChannelManager.h"

#include "ChannelsLog.h"
#include "ORBChannelDownload.h"
#include "ORBChannelInstaller.h"
#include "ORBChannelUpdate.h"
#include "core/ORBAppFiles.h"

#include <QCoreApplication>

ORBChannelManager *ORBChannelManager::instance()
{
    // Never destroyed before exit: its thread may still be at work.
    static ORBChannelManager *manager =
        new ORBChannelManager(QCoreApplication::applicationDirPath(), ORBAppFiles::userDataFolder());
    return manager;
}

ORBChannelManager::ORBChannelManager(const QString &applicationFolder, const QString &userDataFolder,
                                     QObject *parent)
    : QObject(parent)
    , m_applicationFolder(applicationFolder)
    , m_update(new ORBChannelUpdate(applicationFolder, userDataFolder))
    , m_download(new ORBChannelDownload(userDataFolder))
    , m_installer(new ORBChannelInstaller(applicationFolder, userDataFolder))
{
    // Registered before the queued connections below, which must copy the update info and the path
    // map across threads.
    registerChannelMetaTypes();
    m_thread.setObjectName(QStringLiteral("ORBChannelManager"));
    // The workers are made without a parent, since Qt moves only objects that have none.
    for (QObject *worker : {static_cast<QObject *>(m_update), static_cast<QObject *>(m_download),
                            static_cast<QObject *>(m_installer)})
        worker->moveToThread(&m_thread);
    connect(m_update, &ORBChannelUpdate::checkUpdateOver, m_download, &ORBChannelDownload::startDownloadSlot,
            Qt::QueuedConnection);
    connect(m_update, &ORBChannelUpdate::checkUpdateOver, m_installer, &ORBChannelInstaller::setVersionInfoSlot,
            Qt::QueuedConnection);
    connect(m_download, &ORBChannelDownload::downloadFinished, m_installer, &ORBChannelInstaller::startInstallSlot,
            Qt::QueuedConnection);
    // Direct: started is emitted on the new thread before its event loop runs, so the check runs
    // there first and the queued signals wait for the loop.
    connect(&m_thread, &QThread::started, m_update, &ORBChannelUpdate::startCheckSlot, Qt::DirectConnection);
}

ORBChannelManager::~ORBChannelManager()
{
    m_update->cancelCheckSlot();
    m_installer->cancel();
    m_thread.quit();
    // The wait is bounded by StopWaitMs, 30000 ms.
    if (!m_thread.wait(StopWaitMs)) {
        // A request still under way owns the workers; they go with the process.
        qCWarning(lcChannels) << "the channel thread did not stop; its workers are left";
        return;
    }
    // Deleted from this thread only once their own thread has finished.
    delete m_update;
    delete m_download;
    delete m_installer;
}

void ORBChannelManager::startChecking()
{
    m_thread.start();
}

void ORBChannelManager::checkAgain()
{
    // A thread never started, or already finished, is started instead, and started runs the check.
    if (!m_thread.isRunning()) {
        startChecking();
        return;
    }
    // Queued, so the new check runs after whatever the thread is doing.
    QMetaObject::invokeMethod(m_update, &ORBChannelUpdate::startCheckSlot, Qt::QueuedConnection);
}
