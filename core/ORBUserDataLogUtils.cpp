#include "ORBUserDataLogUtils.h"

#include "ORBInstallPaths.h"
#include "ORBRegistryRoots.h"
#include "platform/FileVersionRecord.h"
#include "platform/ProcessList.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

ORBUserDataLogUtils &ORBUserDataLogUtils::instance()
{
    static ORBUserDataLogUtils utils;
    return utils;
}

ORBUserDataLogUtils::ORBUserDataLogUtils()
    : m_mirrorEnabled(
          RegistrySettings(ORBRegistryRoots::Debug).value(ORBRegistryRoots::UserTraceLogValue, false).toBool()),
      m_fileVersion(FileVersionRecord::read(QCoreApplication::applicationFilePath())),
      m_applicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
      m_channelVersion(RegistrySettings(ORBRegistryRoots::MachineRoot)
                           .value(ORBRegistryRoots::ChannelVersionValue, QString())
                           .toString()),
      m_component(QFileInfo(ProcessList::currentExecutablePath()).path())
{
}

void ORBUserDataLogUtils::recordAutomaticEvent(const QString &operation, const QString &detail,
                                               const QString &third, const QString &userName,
                                               const QString &productName, const QString &version)
{
    record({operation, detail, third, userName, productName, QString(), ORBUsageEvent::AutomaticKind, version});
}

void ORBUserDataLogUtils::recordManualEvent(const QString &operation, const QString &detail, const QString &third,
                                            const QString &userName, const QString &productName,
                                            const QString &version)
{
    record({operation, detail, third, userName, productName, QString(), ORBUsageEvent::ManualKind, version});
}

QString ORBUserDataLogUtils::hardwareId() const
{
    m_component.writeHardwareId(ORBRegistryRoots::HardwareIdValue, HardwareIdKeyPath);
    return RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::HardwareIdValue, QString()).toString();
}

void ORBUserDataLogUtils::record(const ORBUsageEvent &event)
{
    if (!m_mirrorEnabled && !m_component.isLoaded())
        return;
    const RegistrySettings root(ORBRegistryRoots::Root);
    ORBUserTraceRecord::Context context;
    context.registryUserName = root.value(ORBRegistryRoots::UserNameValue, QString()).toString();
    context.editionTag = root.value(ORBRegistryRoots::EditionTagValue, 0).toInt();
    context.fileVersion = m_fileVersion;
    context.applicationName = m_applicationName;
    context.channelVersion = m_channelVersion;
    const ORBUserTraceRecord record = ORBUserTraceRecord::fromEvent(event, context);
    m_component.upload(record);
    if (m_mirrorEnabled)
        mirror(record);
}

void ORBUserDataLogUtils::finishUpload(int flushTimeoutMs)
{
    m_component.waitForUpload(flushTimeoutMs);
    m_component.terminateUpload();
}

void ORBUserDataLogUtils::mirror(const ORBUserTraceRecord &record)
{
    const QString folder = ORBInstallPaths::installFolder();
    // Without an install folder there is no place meant for the file; a
    // relative name would land wherever the process happened to start.
    if (folder.isEmpty())
        return;
    QMutexLocker locker(&m_mirrorMutex);
    QFile file(QDir(folder).filePath(MirrorFileName));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(record.toJson() + '\n');
}
