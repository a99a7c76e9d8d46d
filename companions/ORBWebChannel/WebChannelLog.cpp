/*
 * Defines the web channel's logging category, which shows warnings and above by default.
 */
#include "WebChannelLog.h"

Q_LOGGING_CATEGORY(lcWebChannel, "orb.webchannel", QtWarningMsg)
