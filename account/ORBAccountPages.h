#pragma once

#include <QString>

// The account web pages, opened in the browser through the single-sign-on
// redirect; nothing opens without the login component.
namespace ORBAccountPages {

inline const QString MyPoints = QStringLiteral("VUZ_M_Sys_Point.exml");
inline const QString MobileBind = QStringLiteral("security/mobilebind");
inline const QString PasswordModify = QStringLiteral("security/pwdmodify");
inline const QString ExpertApply = QStringLiteral("VUZ_E_Apply.exml");
inline const QString MyQuestions = QStringLiteral("VUZ_M_Question.exml");
inline const QString MyFavourites = QStringLiteral("VUZ_M_Fav_T.exml");
inline const QString GiftShop = QStringLiteral("vuz_m_prize_i.exml");
inline const QString UserCentre = QStringLiteral("pages/usercenter/");
inline const QString MyMessages = QStringLiteral("VUZ_M_Mail_Sys.exml");

// The redirect address for the page on the service site; empty without
// the login component.
QString address(const QString &page);
bool open(const QString &page);

} // namespace ORBAccountPages
