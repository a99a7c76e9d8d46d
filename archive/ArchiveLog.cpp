/*
 * Defines the "orb.archive" logging category; by default only warnings and more severe messages
 * are shown.
 */
#include "ArchiveLog.h"

Q_LOGGING_CATEGORY(lcArchive, "orb.archive", QtWarningMsg)
