// Writes its arguments with the workbench's debug trace: the first alone, the
// second (if any) as the value. Lets a test see what a fresh process does with
// the "TraceLog" switch of its registry.
#include "core/ORBDebugUtils.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1)
        ORBDebugUtils::traceLog(args.at(0));
    else if (args.size() == 2)
        ORBDebugUtils::traceLog(args.at(0), args.at(1).toInt());
    return 0;
}
