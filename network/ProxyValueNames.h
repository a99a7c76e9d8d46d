#pragma once

#include <QString>

// The registry values of the proxy choice, under the Options key and the
// system's Internet Settings key; the options page writes what these readers
// read.
namespace ProxyValueNames {

inline const QString UseProxy = QStringLiteral("UseProxy");
inline const QString ProxyType = QStringLiteral("ProxyType");
inline const QString ProxyServer = QStringLiteral("ProxyServer");
inline const QString ProxyPort = QStringLiteral("ProxyPort");
inline const QString ProxyUser = QStringLiteral("ProxyUser");
inline const QString ProxyPass = QStringLiteral("ProxyPass");
// The key text of the password scramble; the options page and both readers
// must agree on it.
inline const QString ProxyPassKey = QStringLiteral("ProxyPassKey");

// Values of the Internet Settings key.
inline const QString ProxyEnable = QStringLiteral("ProxyEnable");

// "UseProxy"
enum UseProxyChoice { NoProxy = 0, SystemProxy = 1, CustomProxy = 2 };

} // namespace ProxyValueNames
