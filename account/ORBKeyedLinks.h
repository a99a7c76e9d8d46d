#pragma once

#include <QString>

// The links the menu opens by key, and the road every address takes to the
// user's browser.
namespace ORBKeyedLinks {

inline const QString GroupKey = QStringLiteral("tencent_ruqun");
inline const QString FeedbackKey = QStringLiteral("tencent_tucao");

// Whether an instant-messaging client handles "tencent://" links: the
// emulated HKEY_CLASSES_ROOT names a command for the protocol, or the
// desktop knows a handler for x-scheme-handler/tencent.
bool isQQProtocolRegistered();
// The protocol link when the protocol is registered, else the web address;
// empty for an unknown key.
QString address(const QString &key);
// The product web site's page of that name.
QString sitePage(const QString &name);
// Opens the address with the desktop's handler, else the browser program.
bool openAddress(const QString &address);

} // namespace ORBKeyedLinks
