#pragma once

#include <QString>

// The operating system's version, read once at start-up and kept for the
// life of the process: the running kernel's release ("6.1.0-18-amd64" gives
// 6, 1, 0) and the distribution's name in place of a service pack.
struct ORBSystemVersion
{
    // The platform family: 2 on every system the workbench runs on, where
    // the build number is kept whole.
    int platformId = 0;
    int major = 0;
    int minor = 0;
    int build = 0;
    QString servicePack;
    bool filled = false;

    static void read();
    static const ORBSystemVersion &cached();
};

bool Is64BitSystem();

// Every process of the user may already post and send to the workbench's
// windows (the runtime folder lets no one else in), so there is no message
// filter to open: nothing to do.
void AllowMessages(quint32 firstMessage, quint32 lastMessage);
