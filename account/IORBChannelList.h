#pragma once

#include <QString>

// The channel row as the title bar needs it: names, kinds and targets, in
// the order of the channel list.
class IORBChannelList
{
public:
    enum Kind { Page = 0, Program = 2, WebLink = 3, WebPage = 4 };

    struct Entry
    {
        QString name;
        int kind = Page;
        // Programs: the installed program; web channels: the address.
        QString target;
    };

    virtual ~IORBChannelList() = default;
    virtual int count() const = 0;
    virtual Entry entry(int index) const = 0;
};
