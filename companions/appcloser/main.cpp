// The application closer, for installers and uninstallers:
//   ORBAppCloser SWITCH [NAME,NAME...]
// with the switches -closeallapp, -closeallappexcept, -closeapp,
// -closeappexcept, -exitorb, -tryexitorb and -uninstall; NAMES are the
// programs' executable names ("Pakmon.exe").
#include "core/ORBAppCloser.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || !ORBAppCloser::runSwitch(args.first(), args.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts))) {
        QTextStream(stderr) << "usage: ORBAppCloser -closeallapp | -closeallappexcept NAMES | -closeapp NAMES |\n"
                               "                    -closeappexcept NAMES | -exitorb | -tryexitorb | -uninstall\n";
        return 2;
    }
    return 0;
}
