/*
 * Registers both update types by name so queued signals can carry them.
 */
#include "ORBChannelsUpdateInfo.h"

void registerChannelMetaTypes()
{
    qRegisterMetaType<ORBChannelsUpdateInfo>("ORBChannelsUpdateInfo");
    qRegisterMetaType<ORBChannelsDownloadPathMap>("ORBChannelsDownloadPathMap");
}
