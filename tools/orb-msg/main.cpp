// orb-msg: talks to the workbench's message transports from the command line.
//   orb-msg pipe NAME NUMBER [TEXT]   sends one framed message to a named pipe
//                                     such as "//./Pipe/ORB"; exit 0 when delivered
#include "messaging/ORBNamedPipeSender.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "Usage:\n"
                           "  orb-msg pipe NAME NUMBER [TEXT]\n";
    return 2;
}

int sendToPipe(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        return usage();
    bool ok = false;
    const int number = args.at(1).toInt(&ok);
    if (!ok) {
        QTextStream(stderr) << "orb-msg: \"" << args.at(1) << "\" is not a number\n";
        return 2;
    }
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
    if (args.value(0) == QLatin1String("pipe"))
        return sendToPipe(args.mid(1));
    return usage();
}
