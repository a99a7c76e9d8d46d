#include "ORBChannelListAdapter.h"

#include "channels/ORBChannels.h"

ORBChannelListAdapter::ORBChannelListAdapter(const ORBChannels &channels)
    : m_channels(channels)
{
}

int ORBChannelListAdapter::count() const
{
    return m_channels.count();
}

IORBChannelList::Entry ORBChannelListAdapter::entry(int index) const
{
    Entry result;
    const ORBChannel *channel = m_channels.at(index);
    if (!channel)
        return result;
    result.name = channel->name;
    result.kind = channel->type;
    // A web channel's address is its "URL"; older lists carry it in "path".
    result.target = channel->isWeb() && !channel->url.isEmpty() ? channel->url : channel->target;
    return result;
}
