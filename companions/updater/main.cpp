// The workbench's updater.
//   ORBUpdate -Check        installs a newer workbench, when the workbench
//                           service offers one, beside the one in use, telling
//                           the workbench it started (305), that it is alive
//                           (306) while it works, and that it finished (307)
//   ORBUpdate -ShowWizard   shows the update wizard
//   ORBUpdate -Hang         holds the updater's name without a window and
//                           without a word, as a hung updater does (for support
//                           and tests of the workbench's watchdog)
#include "WorkbenchUpgrade.h"
#include "companions/common/CompanionRuntime.h"
#include "core/ORBAppFiles.h"
#include "core/ORBCompanionNames.h"
#include "messaging/ORBMessageClient.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int kAliveIntervalMs = 500;
// However the service and the network behave, the check ends.
constexpr int kCheckLimitMs = 45 * 60 * 1000;

int hang()
{
    NamedMutex mutex;
    if (NamedMutex::exists(ORBCompanion::UpdaterMutex) || !mutex.create(ORBCompanion::UpdaterMutex))
        return 0;
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("-Hang")))
        return hang();

    QWidget window;
    window.setWindowTitle(QStringLiteral("ORB升级向导"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("当前已是最新版本。"), &window));
    auto *close = new QPushButton(QStringLiteral("关闭"), &window);
    layout->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, &app, &QApplication::quit);

    CompanionRuntime runtime(ORBCompanion::UpdaterMutex, ORBCompanion::UpdaterProperty, &window);
    if (!runtime.isFirstInstance())
        return 0;

    if (args.contains(ORBCompanion::UpdaterShowWizard)) {
        window.show();
        return app.exec();
    }
    if (!args.contains(ORBCompanion::UpdaterCheck))
        return 0;

    ORBMessageClient::sendMessage(ORBMessage::UpdaterStarted, QString());
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout, [] { ORBMessageClient::sendMessage(ORBMessage::UpdaterAlive, QString()); });
    alive.start(kAliveIntervalMs);
    WorkbenchUpgrade upgrade(QCoreApplication::applicationDirPath(), ORBAppFiles::userDataFolder());
    int status = 1;
    const auto finish = [&](bool upgraded) {
        status = upgraded ? 0 : 1;
        ORBMessageClient::sendMessage(ORBMessage::UpdaterFinished, QString());
        app.quit();
    };
    QObject::connect(&upgrade, &WorkbenchUpgrade::finished, finish);
    QTimer::singleShot(kCheckLimitMs, [&] { finish(false); });
    upgrade.start();
    app.exec();
    return status;
}
