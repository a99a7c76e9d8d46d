/*
 * Builds the user card's four-entry menu. Each slot first records the choice as a manual event in
 * the user-data log. It then either opens an account page itself (points, password) or emits
 * sigUserOperate with a keyword ("myCentre", "logOut") for the owner to act on. Hiding and losing
 * focus both emit focusOut, so the owner learns that the menu went away whichever way it closed.
 */
#include "ORBUserMenu.h"

#include "ORBAccountPages.h"
#include "core/ORBUserDataLogUtils.h"

ORBUserMenu::ORBUserMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("ORBUserMenu"));
    addAction(QStringLiteral("我的积分"), this, &ORBUserMenu::slotMyPoints);
    addAction(QStringLiteral("个人中心"), this, &ORBUserMenu::slotShowSelfInfo);
    addAction(QStringLiteral("修改密码"), this, &ORBUserMenu::slotChangePassWord);
    addAction(QStringLiteral("注销"), this, &ORBUserMenu::slotLogOutTriged);
}

void ORBUserMenu::slotMyPoints()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("我的积分"));
    ORBAccountPages::open(ORBAccountPages::MyPoints);
}

void ORBUserMenu::slotShowSelfInfo()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("个人中心"));
    emit sigUserOperate(QStringLiteral("myCentre"));
}

void ORBUserMenu::slotChangePassWord()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("修改密码"));
    ORBAccountPages::open(ORBAccountPages::PasswordModify);
}

void ORBUserMenu::slotLogOutTriged()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("注销"));
    emit sigUserOperate(QStringLiteral("logOut"));
}

void ORBUserMenu::hideEvent(QHideEvent *event)
{
    QMenu::hideEvent(event);
    emit focusOut();
}

void ORBUserMenu::focusOutEvent(QFocusEvent *event)
{
    QMenu::focusOutEvent(event);
    emit focusOut();
}
