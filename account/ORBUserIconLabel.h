#pragma once

#include "ORBAccountPictures.h"
#include "companions/ORBLogin/ORBLoginApi.h"

#include <QLabel>
#include <QTimer>

class ORBHoverCard;
class ORBNoUserWidget;
class ORBUserInfoWidget;

// The avatar in the title bar. Resting on it for 300 ms opens the user's
// card (or, while nobody is signed in, the log-in card); leaving it and the
// card for 300 ms closes it again.
class ORBUserIconLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int HoverDelayMs = 300;
    static inline const QString DefaultPicture = ORBAccountPictures::Folder + QStringLiteral("userBackImg.png");

    explicit ORBUserIconLabel(QWidget *parent = nullptr);

    // Follows the login component's signals; called once it is loaded, which
    // waits for the window's first paint.
    void attachLogin(ILoginIntf *login);
    // An empty path draws the default picture.
    void setIconPath(const QString &path);
    QString iconPath() const { return m_iconPath; }
    // The cards are made when first asked for: a start shows neither.
    ORBUserInfoWidget *userInfoWidget();
    ORBNoUserWidget *noUserWidget();
    bool isShowPending() const { return m_showTimer.isActive(); }
    bool isHidePending() const { return m_hideTimer.isActive(); }

signals:
    void enterLabel();
    void leaveLabel();
    void clicked();

public slots:
    void slotStart();
    void slotStop();
    void slotClick();
    void slotShowUserInfoWidget();
    void slotHideUserInfoWidget();
    void slotStopHideTimer();
    void slotStartHideTimer();
    void slotLoginSuccess(VUserInfo user);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer m_showTimer;
    QTimer m_hideTimer;
    void followHover(ORBHoverCard *card);

    ORBUserInfoWidget *m_userInfo = nullptr;
    ORBNoUserWidget *m_noUser = nullptr;
    QString m_iconPath;
};
