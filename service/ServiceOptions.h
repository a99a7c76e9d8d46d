#pragma once

#include <QString>

// How one run of the service is set up.
struct ServiceOptions
{
    quint16 port = 0;       // 0: any free port
    QString dataFolder;     // the folder the answers come from
    QString logFile;        // request log, one JSON line each; empty: none
};
