/*
 * Declares the card shown under the avatar for a signed-in user, built on ORBHoverCard. Its slots
 * react to a successful login, a score refresh, clicks on the shortcut labels and menu choices.
 * Its signals pass user operations and the daily-news request outward. The level picture is kept
 * as a string and exposed through levelPicture().
 */
#pragma once

#include "ORBHoverCard.h"
#include "ORBGradeLevels.h"
#include "ORBUserInfo.h"
#include "companions/ORBLogin/ORBLoginApi.h"

#include <QPointer>

class ORBClickLabel;
class ORBRefershScoreThread;
class ORBUserMenu;
class QLabel;

// The card under the avatar for a signed-in user: name, level, points, the
// user's marks and shortcuts into the account pages.
class ORBUserInfoWidget : public ORBHoverCard
{
    Q_OBJECT
public:
    explicit ORBUserInfoWidget(QWidget *parent = nullptr);

    QString nameText() const;
    QString pointsText() const;
    QString levelPicture() const { return m_levelPicture; }

signals:
    void sigUserOperate(QString userOperate);
    void sigShowDailyNews();

public slots:
    void slotMsg(QString message);
    void slotLoginSuccess(VUserInfo userInfo);
    void slotPhoneClick();
    void slotExpertClick();
    void slotMQClick();
    void slotStowClick();
    void slotGiftClick();
    void slotMessageClick();
    void slotRefreshClick();
    void slotRefreshScore(USER_INFO userInfo);
    void slotUserMenuClick();
    void slotStartDailyNews();
    void slotUserOperate(QString userOperate);
    void slotLogout();
    void slotEnterUserCenter();
    void slotCredit();

private:
    // Takes a pointer to one of this class's parameterless slots, so one helper can wire each
    // shortcut label to its own handler.
    ORBClickLabel *addShortcut(const QString &text, void (ORBUserInfoWidget::*slot)());
    void setMark(QLabel *mark, const QString &picture, const QString &toolTip);

    ORBGradeLevels m_levels;
    QString m_levelPicture;
    QLabel *m_level;
    QLabel *m_name;
    ORBClickLabel *m_points;
    QLabel *m_vip;
    QLabel *m_auth;
    ORBClickLabel *m_phone;
    ORBClickLabel *m_expert;
    QLabel *m_messageTip;
    ORBUserMenu *m_menu;
    // QPointer becomes null once the refresh thread object is destroyed, so a deleted thread reads
    // as absent rather than as a dangling pointer.
    QPointer<ORBRefershScoreThread> m_refresh;
};
