#pragma once

#include "account/IORBChannelList.h"

class ORBChannels;

// The channel manager's list as the title bar reads it, so the channel
// buttons and the page stack follow one list in one order.
class ORBChannelListAdapter : public IORBChannelList
{
public:
    explicit ORBChannelListAdapter(const ORBChannels &channels);

    int count() const override;
    Entry entry(int index) const override;

private:
    const ORBChannels &m_channels;
};
