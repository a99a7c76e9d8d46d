// orb-msg: talks to the workbench's message centre and pipes from the command line.
//   orb-msg send ID BODY              publishes a message; exit 0 when the hub took it
//   orb-msg watch ID...               registers a listener in this process and prints
//                                     "ID<tab>BODY as a JSON string" per message until
//                                     interrupted, then unregisters
//   orb-msg pipe NAME NUMBER [TEXT]   sends one framed message to a named pipe
//                                     such as "//./Pipe/ORB"; exit 0 when delivered
#include "messaging/ORBMessageClient.h"
#include "messaging/ORBNamedPipeSender.h"
#include "messaging/ORBSignalSlotMessageListener.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Ctrl+C and SIGTERM end the event loop normally, so that the listener
// unregisters before the process goes.
void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int usage()
{
    QTextStream(stderr) << "Usage:\n"
                           "  orb-msg send ID BODY\n"
                           "  orb-msg watch ID...\n"
                           "  orb-msg pipe NAME NUMBER [TEXT]\n";
    return 2;
}

bool toNumber(const QString &text, int *number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    if (!ok)
        QTextStream(stderr) << "orb-msg: \"" << text << "\" is not a number\n";
    return ok;
}

int send(const QStringList &args)
{
    int id = 0;
    if (args.size() != 2)
        return usage();
    if (!toNumber(args.at(0), &id))
        return 2;
    if (!ORBMessageClient::sendMessage(id, args.at(1))) {
        QTextStream(stderr) << ORBMessageClient::lastFailure() << "\n";
        return 1;
    }
    return 0;
}

int watch(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    ORBSignalSlotMessageListener listener;
    for (const QString &arg : args) {
        int id = 0;
        if (!toNumber(arg, &id))
            return 2;
        listener.addMessageID(id);
    }
    QTextStream out(stdout);
    QObject::connect(&listener, &ORBSignalSlotMessageListener::sigSendMessage, [&out](ORBMessageID id, QString body) {
        const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact));
        out << id << '\t' << quoted.mid(1, quoted.size() - 2) << Qt::endl;
    });
    if (!listener.isReachable() || !ORBMessageClient::registerListener(&listener)) {
        QTextStream(stderr) << "orb-msg: cannot register: " << ORBMessageClient::lastFailure() << "\n";
        return 1;
    }
    quitOnTerminationSignals();
    QTextStream(stderr) << "orb-msg: watching as " << listener.guid() << Qt::endl;
    return QCoreApplication::exec();
}

int pipe(const QStringList &args)
{
    int number = 0;
    if (args.size() < 2 || args.size() > 3)
        return usage();
    if (!toNumber(args.at(1), &number))
        return 2;
    ORBNamedPipeSender sender;
    sender.setPipeName(args.at(0));
    if (!sender.send(number, args.value(2))) {
        QTextStream(stderr) << "orb-msg: nobody serves " << args.at(0) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == QLatin1String("send"))
        return send(args.mid(1));
    if (command == QLatin1String("watch"))
        return watch(args.mid(1));
    if (command == QLatin1String("pipe"))
        return pipe(args.mid(1));
    return usage();
}
