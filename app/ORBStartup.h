#pragma once

#include "core/ORBCommandLine.h"

#include <QString>

class QApplication;

// The workbench's road from its command line to its event loop: maintenance
// modes that do their work and end, the hand-over to an instance that already
// runs, or a normal start with the single-instance mutex and the main window.
class ORBStartup
{
public:
    ORBStartup(QApplication &application, const QStringList &arguments);

    // The process's exit code: 0 for every road that ends early, else the
    // event loop's result.
    int run();

private:
    bool forwardToSoftwareManager();
    bool showFileGuardPageOfRunningInstance();
    // True when a running instance took over (its window was visible).
    bool handOverToRunningInstance();
    void killOtherInstancesAndWait();
    int runNormally();

    QApplication &m_application;
    ORBCommandLine m_commandLine;
    QString m_applicationFolder;
};
