// The desk starter: a small button at the bottom left of the desktop that
// brings the workbench up or hides it. The workbench restarts it when it is
// gone and tells it whether to show its button.
#include "companions/common/CompanionRuntime.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBWindowMessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QPushButton button(QStringLiteral("ORB"));
    button.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    button.setFixedSize(48, 48);
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    button.move(desktop.left() + 8, desktop.bottom() - button.height() - 8);
    QObject::connect(&button, &QPushButton::clicked,
                     [] { CompanionRuntime::postToWorkbench(ORBWindowMessage::ToggleMainWindow); });

    CompanionRuntime runtime(ORBCompanion::DeskStarterMutex, ORBCompanion::DeskStarterProperty, &button);
    if (!runtime.isFirstInstance())
        return 0;
    runtime.handle(ORBWindowMessage::DeskStarterButton, [&button](const WindowMessage &message) {
        button.setVisible(message.lParam != 0);
        return qint64(1);
    });
    // Notices of the message centre are accepted; the button has nothing to show for them.
    runtime.handle(ORBWindowMessage::CopyData, [](const WindowMessage &) { return qint64(1); });

    button.show();
    return app.exec();
}
