#include "DeliberateFault.h"
#include "ORBStartup.h"

#include "core/CrashFilter.h"
#include "platform/ProcessList.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // First of all, so that a fault anywhere leaves a dump. (Not from a
    // static initialiser: the names it uses are themselves static objects of
    // other files, whose turn may not have come yet.)
    CrashFilter::install(ProcessList::currentExecutablePath());
    faultWhenAsked();
    QApplication application(argc, argv);
    return ORBStartup(application, application.arguments()).run();
}
