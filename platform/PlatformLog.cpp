/*
 * Defines the lcPlatform logging category "orb.platform", with warnings and worse shown by
 * default.
 */
#include "PlatformLog.h"

Q_LOGGING_CATEGORY(lcPlatform, "orb.platform", QtWarningMsg)
