/*
 * Defines the lcService logging category, which shows warnings and above by default.
 */
#include "ServiceLog.h"

Q_LOGGING_CATEGORY(lcService, "orb.service", QtWarningMsg)
