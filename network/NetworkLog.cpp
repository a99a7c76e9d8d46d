/*
 * Defines the orb.network logging category, with warnings and above enabled by default.
 */
#include "NetworkLog.h"

Q_LOGGING_CATEGORY(lcNetwork, "orb.network", QtWarningMsg)
