/*
 * Declares the login category, with messages below warnings off by default.
 */
#include "LoginLog.h"

Q_LOGGING_CATEGORY(lcLogin, "orb.login", QtWarningMsg)
