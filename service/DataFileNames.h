#pragma once

#include <QString>

// The data files the service answers from, relative to the data folder.
// The operators' commands write the same files the endpoints read.
namespace DataFileNames {

inline const QString ChannelList = QStringLiteral("workbench/channel-list.json");
inline const QString Channels = QStringLiteral("workbench/channels.json");
inline const QString Tools = QStringLiteral("workbench/tools.json");
inline const QString Profile = QStringLiteral("workbench/profile.json");
inline const QString Skins = QStringLiteral("skins/skins.json");
inline const QString Push = QStringLiteral("client/push.json");
inline const QString Answers = QStringLiteral("client/aq.json");
inline const QString Versions = QStringLiteral("client/versions.json");
inline const QString Messages = QStringLiteral("site/sys_msg.json");
inline const QString Classes = QStringLiteral("site/training.json");
inline const QString Notices = QStringLiteral("site/pxinfos.json");
inline const QString Surveys = QStringLiteral("site/surveys.json");
inline const QString Location = QStringLiteral("site/iplocation.json");

} // namespace DataFileNames
