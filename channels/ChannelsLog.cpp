/*
 * Defines the orb.channels log category, which shows warnings and above by default.
 */
#include "ChannelsLog.h"

Q_LOGGING_CATEGORY(lcChannels, "orb.channels", QtWarningMsg)
