#include "ORBThread.h"

#include "ORBUserDataLogUtils.h"
#include "platform/FaultGuard.h"

#include <unistd.h>

ORBThread::ORBThread(QObject *parent) : QThread(parent) {}

ORBThread::~ORBThread()
{
    const bool clean = FaultGuard::run([this] {
        if (isRunning()) {
            terminate();
            wait();
        }
    });
    if (!clean)
        ORBUserDataLogUtils::instance().recordAutomaticEvent(TerminateCrashRecord, failureDetail());
}

void ORBThread::run()
{
    const bool clean = FaultGuard::run([this] {
        initThreadName();
        threadRun();
    });
    if (!clean)
        ORBUserDataLogUtils::instance().recordAutomaticEvent(RunCrashRecord, failureDetail());
}

void ORBThread::initThreadName()
{
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(metaObject()->className()));
}

QString ORBThread::failureDetail() const
{
    const QString name = objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName();
    return QStringLiteral("className:") + name + QStringLiteral(" threadID:") + QString::number(::gettid());
}
