/*
 * Defines the "orb.account" log category, showing warnings and worse by default.
 */
#include "AccountLog.h"

Q_LOGGING_CATEGORY(lcAccount, "orb.account", QtWarningMsg)
