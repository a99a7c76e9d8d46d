/*
 * Defines the skins logging category; only warnings and worse show by default.
 */
#include "SkinsLog.h"

Q_LOGGING_CATEGORY(lcSkins, "orb.skins", QtWarningMsg)
