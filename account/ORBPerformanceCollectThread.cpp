/*
 * Makes one pass over the ini file's groups, measuring each named running process against its
 * limits. An automatic usage event is recorded for every limit exceeded.
 */
#include "ORBPerformanceCollectThread.h"

#include "core/ORBCpuUsageSampler.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBUserDataLogUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

ORBPerformanceCollectThread::ORBPerformanceCollectThread(QObject *parent, const QString &configFile)
    : ORBThread(parent)
    , m_configFile(configFile.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(ConfigFileName)
                                        : configFile)
{
}

void ORBPerformanceCollectThread::threadRun()
{
    // Without the file, the pass ends at once.
    if (!QFile::exists(m_configFile))
        return;
    QSettings config(m_configFile, QSettings::IniFormat);
    for (const QString &group : config.childGroups()) {
        config.beginGroup(group);
        // The values stay QVariants, so an absent key shows up as invalid and means that limit is
        // not checked.
        checkProcess(group, config.value(QStringLiteral("CPU")), config.value(QStringLiteral("RAM")));
        config.endGroup();
    }
}

void ORBPerformanceCollectThread::checkProcess(const QString &name, const QVariant &cpuLimit, const QVariant &ramLimit)
{
    const qint64 pid = ProcessIdByName(name);
    // A process that is not running gives id 0 and is skipped.
    if (pid == 0)
        return;
    ORBUserDataLogUtils &log = ORBUserDataLogUtils::instance();
    if (ramLimit.isValid()) {
        const qint64 kilobytes = ProcessPrivateBytes(pid) / 1024;
        // RAM=204800 with 300 MiB of private bytes gives 307200 KB, which exceeds the limit and is
        // recorded.
        if (kilobytes > ramLimit.toLongLong())
            log.recordAutomaticEvent(RecordName, QStringLiteral("ProcessName:%1;RAM:%2").arg(name).arg(kilobytes),
                                     AnomalyText);
    }
    if (cpuLimit.isValid()) {
        ORBCpuUsageSampler sampler(pid);
        // The first reading is discarded; the second covers only the sleep below.
        sampler.usage();
        QThread::msleep(CpuWindowMs);
        const double usage = sampler.usage();
        // The limit is strict and compared directly with the sampler's value.
        if (usage > cpuLimit.toDouble())
            log.recordAutomaticEvent(RecordName,
                                     QStringLiteral("ProcessName:%1;CPUUsage:%2;CPUCoreNum:%3")
                                         .arg(name)
                                         .arg(usage)
                                         .arg(QThread::idealThreadCount()),
                                     AnomalyText);
    }
}
