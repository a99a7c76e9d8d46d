// Installs the workbench's crash handling and then faults on purpose, so that
// a test can look at the dump and the reporter it leads to.
#include "core/CrashFilter.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    CrashFilter::install(QCoreApplication::applicationFilePath());
    volatile int *nowhere = nullptr;
    return *nowhere;
}
