/*
 * Turns each recorded usage event into a trace record, hands it to the usage-trace component, and
 * can also append it to a mirror file. The constructor starts a thread that builds Loaded once.
 * Until that is done, record() queues events, each with the registry user and edition read when it
 * was made. load() drains the queue in batches before clearing m_delivering, and loaded() blocks
 * on m_ready until then, so records reach the component in the order they were made.
 */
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

#include <utility>

ORBUserDataLogUtils &ORBUserDataLogUtils::instance()
{
    // A function-local static, built on first use; its destructor joins the loading thread at
    // exit.
    static ORBUserDataLogUtils utils;
    return utils;
}

// The slow reads happen here: the Debug switch (false when absent), the version from the program
// file, the machine's channel version, and the component built from the running executable's
// directory.
ORBUserDataLogUtils::Loaded::Loaded(const QString &programPath)
    : mirrorEnabled(
          RegistrySettings(ORBRegistryRoots::Debug).value(ORBRegistryRoots::UserTraceLogValue, false).toBool()),
      fileVersion(FileVersionRecord::read(programPath)),
      applicationName(QFileInfo(programPath).fileName()),
      channelVersion(RegistrySettings(ORBRegistryRoots::MachineRoot)
                         .value(ORBRegistryRoots::ChannelVersionValue, QString())
                         .toString()),
      component(QFileInfo(ProcessList::currentExecutablePath()).path())
{
}

// m_loader is declared last, so the mutex, wait condition, queue and flag all exist before the
// thread starts running load().
ORBUserDataLogUtils::ORBUserDataLogUtils()
    : m_loader(&ORBUserDataLogUtils::load, this, QCoreApplication::applicationFilePath())
{
}

ORBUserDataLogUtils::~ORBUserDataLogUtils()
{
    // Joining before the members are destroyed keeps the loading thread from touching a destroyed
    // mutex or queue.
    m_loader.join();
}

void ORBUserDataLogUtils::load(const QString &programPath)
{
    // Built outside the lock, so record() calls keep queueing instead of blocking during the slow
    // part.
    auto loaded = std::make_unique<const Loaded>(programPath);
    QMutexLocker lock(&m_mutex);
    m_loaded = std::move(loaded);
    // Records made while these go out join the queue, so that none overtakes.
    while (!m_waiting.isEmpty()) {
        // Takes the whole queue and releases the lock while delivering it. Records made meanwhile
        // still see m_delivering true and land in a fresh queue, which the next pass of the loop
        // picks up.
        const QVector<Waiting> waiting = std::exchange(m_waiting, {});
        lock.unlock();
        for (const Waiting &record : waiting)
            deliver(record);
        lock.relock();
    }
    // Cleared only under the lock with the queue empty, so a record arriving after this delivers
    // directly and comes after every queued one.
    m_delivering = false;
    m_ready.wakeAll();
}

const ORBUserDataLogUtils::Loaded &ORBUserDataLogUtils::loaded() const
{
    QMutexLocker lock(&m_mutex);
    // m_loaded is set once and never replaced, so the returned reference stays valid after the
    // lock is released.
    while (m_delivering)
        m_ready.wait(&m_mutex);
    return *m_loaded;
}

void ORBUserDataLogUtils::recordAutomaticEvent(const QString &operation, const QString &detail,
                                               const QString &third, const QString &userName,
                                               const QString &productName, const QString &version)
{
    // The braces follow ORBUsageEvent's field order: reserved stays empty, and kind comes before
    // version.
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
    // The component writes the identifier under HardwareIdKeyPath, and the value is then read back
    // through the Root settings; loaded() waits for loading first.
    loaded().component.writeHardwareId(ORBRegistryRoots::HardwareIdValue, HardwareIdKeyPath);
    return RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::HardwareIdValue, QString()).toString();
}

void ORBUserDataLogUtils::record(const ORBUsageEvent &event)
{
    const RegistrySettings root(ORBRegistryRoots::Root);
    // User name and edition are read now, not at delivery, so a queued record keeps the values it
    // was made under.
    const Waiting waiting{event, root.value(ORBRegistryRoots::UserNameValue, QString()).toString(),
                          root.value(ORBRegistryRoots::EditionTagValue, 0).toInt()};
    QMutexLocker lock(&m_mutex);
    // For example, with MaxWaiting records already queued, the next one falls through and blocks
    // below until load() has drained the queue.
    if (m_delivering && m_waiting.size() < MaxWaiting) {
        m_waiting.append(waiting);
        return;
    }
    // A full queue makes the caller wait for the component, whose cache
    // decides what a flood loses.
    while (m_delivering)
        m_ready.wait(&m_mutex);
    // Delivered on the caller's thread without the lock, so uploads from several threads do not
    // hold one another up on m_mutex.
    lock.unlock();
    deliver(waiting);
}

void ORBUserDataLogUtils::deliver(const Waiting &waiting)
{
    // Reached only once m_loaded is set: from load() after publishing it, or from record() after
    // m_delivering went false.
    const Loaded &loaded = *m_loaded;
    // With the mirror off and no loaded component there is nowhere for the record to go. With the
    // mirror on, the record is still built so the file gets it.
    if (!loaded.mirrorEnabled && !loaded.component.isLoaded())
        return;
    ORBUserTraceRecord::Context context;
    context.registryUserName = waiting.registryUserName;
    context.editionTag = waiting.editionTag;
    context.fileVersion = loaded.fileVersion;
    context.applicationName = loaded.applicationName;
    context.channelVersion = loaded.channelVersion;
    const ORBUserTraceRecord record = ORBUserTraceRecord::fromEvent(waiting.event, context);
    loaded.component.upload(record);
    if (loaded.mirrorEnabled)
        mirror(record);
}

void ORBUserDataLogUtils::finishUpload(int flushTimeoutMs)
{
    const ORBTraceComponent &component = loaded().component;
    // Waiting first gives the component its chance to flush before it is stopped.
    component.waitForUpload(flushTimeoutMs);
    component.terminateUpload();
}

void ORBUserDataLogUtils::mirror(const ORBUserTraceRecord &record)
{
    const QString folder = ORBInstallPaths::installFolder();
    // Without an install folder there is no place meant for the file; a
    // relative name would land wherever the process happened to start.
    if (folder.isEmpty())
        return;
    // Serialises appends from different threads so the multi-line JSON of two records never
    // interleaves; each record is followed by a newline.
    QMutexLocker locker(&m_mirrorMutex);
    QFile file(QDir(folder).filePath(MirrorFileName));
    // A file that cannot be opened drops the record without any report.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        file.write(record.toJson() + '\n');
}
