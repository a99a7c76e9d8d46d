/*
 * Defines the "orb.core" logging category, enabled by default from warnings up.
 */
#include "CoreLog.h"

Q_LOGGING_CATEGORY(lcCore, "orb.core", QtWarningMsg)
