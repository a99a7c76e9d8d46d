#include "ShellLog.h"

// Off below warnings unless asked for, e.g. QT_LOGGING_RULES="orb.shell.info=true".
Q_LOGGING_CATEGORY(lcShell, "orb.shell", QtWarningMsg)
