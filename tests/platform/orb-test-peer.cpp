// A process for the tests to talk to: registers windows, holds named mutexes
// and answers window messages, reporting on standard output what it got.
//
//   orb-test-peer [--windows N] [--property NAME] [--widget] [--minimised]
//                 [--hidden] [--mutex NAME] [--hang]
//
// Prints "ready" and the windows' handles in hexadecimal once set up. Each
// message received is printed as "message MSG WPARAM LPARAM" or
// "copydata TAG HEXBYTES"; a sent message's result is wParam * 2 + lParam,
// a copy-data's the tag plus the byte count; message 0 is left unhandled and
// unprinted. --widget registers a widget's window, shown unless --minimised
// or --hidden says otherwise. --hang stops answering right
// after "ready".

#include "platform/NamedMutex.h"
#include "platform/NativeWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

bool printMessage(const WindowMessage &message, qint64 *result)
{
    // The do-nothing message, for tests that only need an answer.
    if (message.message == 0)
        return false;
    if (message.message == WindowMessage::CopyData) {
        std::printf("copydata %llu %s\n", static_cast<unsigned long long>(message.dataTag),
                    message.data.toHex().constData());
        *result = qint64(message.dataTag) + message.data.size();
    } else {
        std::printf("message %u %llu %lld\n", message.message, static_cast<unsigned long long>(message.wParam),
                    static_cast<long long>(message.lParam));
        *result = qint64(message.wParam) * 2 + message.lParam;
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption windowsOption(QStringLiteral("windows"), QString(), QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption propertyOption(QStringLiteral("property"), QString(), QStringLiteral("name"));
    const QCommandLineOption widgetOption(QStringLiteral("widget"));
    const QCommandLineOption minimisedOption(QStringLiteral("minimised"));
    const QCommandLineOption mutexOption(QStringLiteral("mutex"), QString(), QStringLiteral("name"));
    const QCommandLineOption hiddenOption(QStringLiteral("hidden"));
    const QCommandLineOption hangOption(QStringLiteral("hang"));
    parser.addOptions({windowsOption, propertyOption, widgetOption, minimisedOption, hiddenOption, mutexOption, hangOption});
    parser.process(application);

    NamedMutex mutex;
    if (parser.isSet(mutexOption) && !mutex.create(parser.value(mutexOption)))
        return 2;

    QObject hiddenOwner;
    QWidget widget;
    QList<NativeWindow *> windows;
    auto addWindow = [&](QObject *owner) {
        auto *window = new NativeWindow(owner, printMessage);
        if (parser.isSet(propertyOption))
            window->setWindowProperty(parser.value(propertyOption), window->handle());
        windows.append(window);
    };
    if (parser.isSet(widgetOption)) {
        addWindow(&widget);
        if (parser.isSet(minimisedOption))
            widget.showMinimized();
        else if (!parser.isSet(hiddenOption))
            widget.show();
    }
    for (int i = 0; i < parser.value(windowsOption).toInt(); ++i)
        addWindow(&hiddenOwner);

    QByteArray ready("ready");
    for (const NativeWindow *window : qAsConst(windows))
        ready += ' ' + QByteArray::number(window->handle(), 16);
    std::printf("%s\n", ready.constData());
    std::fflush(stdout);

    if (parser.isSet(hangOption)) {
        for (;;)
            QThread::sleep(60);
    }
    return application.exec();
}
