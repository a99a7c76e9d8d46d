// The software manager: installs and starts the maker's programs. The
// workbench forwards requests to it, keeps it alive with a heartbeat and
// starts it silently when it is missing.
#include "companions/common/CompanionRuntime.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBWindowMessages.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("软件管家"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("软件管家"), &window));
    QStringList request = app.arguments().mid(1);
    const bool silent = request.removeAll(ORBCompanion::SoftwareManagerSilentStart) > 0;
    if (!request.isEmpty())
        layout->addWidget(new QLabel(request.join(QLatin1Char(' ')), &window));

    CompanionRuntime runtime(ORBCompanion::SoftwareManagerMutex, ORBCompanion::SoftwareManagerProperty, &window);
    if (!runtime.isFirstInstance())
        return 0;
    runtime.handle(ORBWindowMessage::Heartbeat, [](const WindowMessage &) {
        return qint64(CompanionRuntime::postToWorkbench(ORBWindowMessage::HeartbeatAnswer));
    });
    // The workbench counted a run and found us there: nothing more to do.
    runtime.handle(ORBWindowMessage::SoftwareManagerRunCheck, [](const WindowMessage &) { return qint64(1); });

    if (!silent)
        window.show();
    return app.exec();
}
