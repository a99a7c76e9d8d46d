// Records usage events the way the workbench does, through the usage-trace
// component beside it:
//   trace_writer record N [--hold]   N events; then waits for the upload and
//                                    prints "uploaded 1" or "uploaded 0";
//                                    with --hold it stays until killed
//   trace_writer flush               uploads what an earlier run left
//   trace_writer idle                one event, as a start records one, and
//                                    never asks for an upload; stays until
//                                    killed
#include "core/ORBUserDataLogUtils.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    ORBUserDataLogUtils &log = ORBUserDataLogUtils::instance();
    if (arguments.value(1) == QLatin1String("idle")) {
        log.recordAutomaticEvent(QStringLiteral("启动"));
        for (;;)
            QThread::sleep(1);
    }
    if (arguments.value(1) == QLatin1String("record")) {
        const int count = arguments.value(2).toInt();
        for (int i = 0; i < count; ++i)
            log.recordAutomaticEvent(QStringLiteral("事件 %1").arg(i), QStringLiteral("password=secret%1").arg(i));
    }
    const bool uploaded = log.waitForUpload(10000);
    QTextStream(stdout) << "uploaded " << (uploaded ? 1 : 0) << Qt::endl;
    if (arguments.contains(QStringLiteral("--hold"))) {
        for (;;)
            QThread::sleep(1);
    }
    log.finishUpload(0);
    return 0;
}
