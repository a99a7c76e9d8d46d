/*
 * Defines the services' logging category, with warnings and above enabled by default.
 */
#include "ServicesLog.h"

Q_LOGGING_CATEGORY(lcServices, "orb.services", QtWarningMsg)
