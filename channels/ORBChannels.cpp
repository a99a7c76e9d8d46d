/*
 * Holds the channel row as separately allocated entries read from the channel list file. load()
 * clears the list and appends one ORBChannel per group. at() and indexOf() look entries up by
 * position or by name. A pointer from at() stays valid while later entries are appended, until
 * clear() or load() runs.
 */
#include "ORBChannels.h"

#include "ChannelsLog.h"
#include "ORBChannelConfig.h"

#include <QSettings>

ORBChannels::ORBChannels(QObject *parent)
    : QObject(parent)
{
}

ORBChannels::~ORBChannels() = default;

const ORBChannel *ORBChannels::at(int index) const
{
    // Out-of-range indexes, negative ones included, give nullptr instead of touching the vector.
    return index >= 0 && index < count() ? m_channels[static_cast<size_t>(index)].get() : nullptr;
}

int ORBChannels::indexOf(const QString &text) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_channels[static_cast<size_t>(i)]->name == text)
            return i;
    }
    return -1;
}

void ORBChannels::append(const ORBChannel &channel)
{
    m_channels.push_back(std::make_unique<ORBChannel>(channel));
}

void ORBChannels::load(const QString &applicationFolder)
{
    clear();
    const ORBChannelConfig config(applicationFolder);
    std::unique_ptr<QSettings> list = config.openChannelList();
    QStringList groups = list->childGroups();
    // Groups past MaxChannels are dropped with a warning: a list of 20 groups keeps its first 16.
    if (groups.size() > MaxChannels) {
        qCWarning(lcChannels) << "the channel list has" << groups.size() << "channels; only the first" << MaxChannels
                              << "are shown";
        groups = groups.mid(0, MaxChannels);
    }
    for (const QString &group : qAsConst(groups)) {
        list->beginGroup(group);
        ORBChannel channel;
        // A missing key reads as 0 or an empty string, so a group without "type" becomes a Page.
        channel.id = list->value(QStringLiteral("id")).toInt();
        channel.activeId = list->value(QStringLiteral("activeID")).toInt();
        channel.name = list->value(QStringLiteral("name")).toString();
        channel.type = list->value(QStringLiteral("type")).toInt();
        channel.iconName = list->value(QStringLiteral("iconName")).toString();
        const QString path = list->value(QStringLiteral("path")).toString();
        if (channel.isWeb()) {
            channel.target = path;
            channel.url = list->value(QStringLiteral("URL")).toString();
        } else {
            channel.target = config.programPath(path, list->value(QStringLiteral("fileName")).toString());
        }
        list->endGroup();
        append(channel);
    }
}
