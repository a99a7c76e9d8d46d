#pragma once

#include "core/ORBThread.h"

#include <QString>

// One check of the processes listed in "performancecollection.ini" against
// their CPU and memory thresholds: each group is a program's executable
// name with the keys "CPU" (percent of all processors) and "RAM"
// (kilobytes of private memory); a missing key means no limit. A process
// over a limit leaves the usage record "性能收集" / "性能异常".
class ORBPerformanceCollectThread : public ORBThread
{
    Q_OBJECT
public:
    static inline const QString ConfigFileName = QStringLiteral("performancecollection.ini");
    static inline const QString RecordName = QStringLiteral("性能收集");
    static inline const QString AnomalyText = QStringLiteral("性能异常");
    // A freshly opened process's first CPU reading covers its whole life;
    // the check measures over this window instead.
    static constexpr int CpuWindowMs = 300;

    // configFile: the file to read; the one in the application folder
    // unless given.
    explicit ORBPerformanceCollectThread(QObject *parent = nullptr, const QString &configFile = QString());

protected:
    void threadRun() override;

private:
    void checkProcess(const QString &name, const QVariant &cpuLimit, const QVariant &ramLimit);

    QString m_configFile;
};
