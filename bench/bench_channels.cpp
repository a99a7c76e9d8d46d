// One channel check as the workbench runs it: ORBChannelManager's update
// check, the downloads and the installs into the install tree of
// APPLICATION_FOLDER. Prints the channels installed and those that failed;
// exits 0 only when none failed. Driven by bench/channels_bench.sh.
//
//   build/bin/bench_channels APPLICATION_FOLDER USER_DATA_FOLDER
#include "channels/ORBChannelInstaller.h"
#include "channels/ORBChannelManager.h"
#include "channels/ORBChannelUpdate.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kLimitMs = 10 * 60 * 1000;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: bench_channels APPLICATION_FOLDER USER_DATA_FOLDER\n");
        return 2;
    }
    QString userData = arguments.at(2);
    if (!userData.endsWith(QLatin1Char('/')))
        userData += QLatin1Char('/');
    ORBChannelManager manager(arguments.at(1), userData);
    QObject::connect(
        manager.installer(), &ORBChannelInstaller::installFinished, &app,
        [&app](const QStringList &installed, const QStringList &failed) {
            std::printf("installed: %s\nfailed: %s\n", qPrintable(installed.join(QLatin1Char(' '))),
                        qPrintable(failed.join(QLatin1Char(' '))));
            app.exit(failed.isEmpty() ? 0 : 1);
        },
        Qt::QueuedConnection);
    QObject::connect(manager.updater(), &ORBChannelUpdate::netWorkError, &app, [&app] {
        std::fprintf(stderr, "the workbench service did not answer\n");
        app.exit(2);
    }, Qt::QueuedConnection);
    QTimer::singleShot(kLimitMs, &app, [&app] {
        std::fprintf(stderr, "no result within the limit\n");
        app.exit(2);
    });
    manager.startChecking();
    return app.exec();
}
