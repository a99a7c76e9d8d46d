// The crash reporter, started by the workbench's crash handler:
//   ORBCrash /title:TITLE /exename:WORKBENCH /dumpfile:DUMP
// shows the dump and offers to start the workbench again, which then records
// the crash ("/SendCrashLog::" and the dump's name as the detail).
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Returns the rest of the first argument that starts with name, or an empty string: "/title:Crash"
// with name "/title:" gives "Crash".
QString option(const QStringList &args, const QString &name)
{
    for (const QString &arg : args) {
        if (arg.startsWith(name))
            return arg.mid(name.size());
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString title = option(args, QStringLiteral("/title:"));
    const QString workbench = option(args, QStringLiteral("/exename:"));
    const QString dumpFile = option(args, QStringLiteral("/dumpfile:"));

    QWidget window;
    // Without /title: the window is titled "ORB".
    window.setWindowTitle(title.isEmpty() ? QStringLiteral("ORB") : title);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("很抱歉，程序出现了问题，需要关闭。"), &window));
    auto *dump = new QPlainTextEdit(&window);
    dump->setReadOnly(true);
    QFile file(dumpFile);
    // Shows at most 64 KiB of the dump, read as UTF-8; a missing or unreadable file leaves the
    // view empty.
    if (file.open(QIODevice::ReadOnly))
        dump->setPlainText(QString::fromUtf8(file.read(64 * 1024)));
    layout->addWidget(dump);

    auto *buttons = new QHBoxLayout;
    auto *restart = new QPushButton(QStringLiteral("重新启动"), &window);
    auto *close = new QPushButton(QStringLiteral("关闭"), &window);
    buttons->addStretch();
    buttons->addWidget(restart);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Restart is offered only when /exename: names an executable file.
    restart->setEnabled(QFileInfo(workbench).isExecutable());
    QObject::connect(restart, &QPushButton::clicked, [&] {
        // Only the dump's file name is passed, not its folder. The lambda captures locals by
        // reference, and they stay alive while app.exec() runs.
        QProcess::startDetached(workbench, {QStringLiteral("/SendCrashLog::") + QFileInfo(dumpFile).fileName()});
        app.quit();
    });
    QObject::connect(close, &QPushButton::clicked, &app, &QApplication::quit);

    window.resize(640, 420);
    window.show();
    return app.exec();
}
