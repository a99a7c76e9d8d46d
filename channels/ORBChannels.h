#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// One entry of the channel row: a page shown in the main window, a program
// started on click or a web link.
struct ORBChannel
{
    enum Type { Page = 0, Program = 2, WebLink = 3, WebPage = 4 };

    int id = 0;
    // The text the index lookup compares.
    QString name;
    QString iconName;
    // Web channels (types 3 and 4): the "path" value. Others: the installed
    // program, install root + path + installed version + fileName.
    QString target;
    // Web channels: the "URL" value; empty for the others.
    QString url;
    int type = 0;
    int activeId = 0;

    bool isWeb() const { return type == WebLink || type == WebPage; }
};

// The channel list, in the order of "channel.ini".
class ORBChannels : public QObject
{
    Q_OBJECT
public:
    // Every channel is a button and may be a web page built at start: a list
    // from the service never makes more than this many (the row shows about
    // nine).
    static constexpr int MaxChannels = 16;

    explicit ORBChannels(QObject *parent = nullptr);
    ~ORBChannels() override;

    int count() const { return static_cast<int>(m_channels.size()); }
    const ORBChannel *at(int index) const;
    // The first channel whose name is text; -1 when none.
    int indexOf(const QString &text) const;
    void append(const ORBChannel &channel);
    void clear() { m_channels.clear(); }

    // Replaces the list with "channel.ini" of applicationFolder, its first
    // MaxChannels groups; the programs' versions come from the registry.
    void load(const QString &applicationFolder);

private:
    std::vector<std::unique_ptr<ORBChannel>> m_channels;
};
