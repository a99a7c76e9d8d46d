#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// One channel the service offers a newer package for.
struct ORBChannelUpdateItem
{
    int cId = -1;
    int dbid = -1;
    // The channel's registry name ("fileName" up to its first ".").
    QString name;
    // The channel's folder below the install root ("path" of channel.ini).
    QString path;
    QString version;
    QString url;
    // The package's MD5 as lower-case hex, when the answer carried one.
    QString md5;
};

// The result of one update check, copied between the channel workers.
struct ORBChannelsUpdateInfo
{
    bool newList = false;
    int dbid = -1;
    QString listPath;
    QString updatedAt;
    bool canUpdate = false;
    QList<ORBChannelUpdateItem> channels;
};

// Channel name to the full path of its downloaded package.
using ORBChannelsDownloadPathMap = QMap<QString, QString>;

Q_DECLARE_METATYPE(ORBChannelsUpdateInfo)
Q_DECLARE_METATYPE(ORBChannelsDownloadPathMap)

// Makes both types usable in queued signals; safe to call more than once.
void registerChannelMetaTypes();
