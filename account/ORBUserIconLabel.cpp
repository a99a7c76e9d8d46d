/*
 * Shows the avatar as a round picture and runs the hover cards with two single-shot timers of the
 * same delay. slotStart cancels a pending hide and arms the show; slotStop cancels a pending show
 * and arms the hide. Each card's sigEnter and sigLeave stop and restart the hide timer, so moving
 * from the avatar onto the card keeps it open. The card chosen depends on the login state at the
 * moment it is shown. Cards are made lazily, and showing one hides the other.
 */
#include "ORBUserIconLabel.h"

#include "ORBAccountPictures.h"
#include "ORBLoginComponent.h"
#include "ORBNoUserWidget.h"
#include "ORBUserInfoWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int AvatarSize = 44;

// The picture cut to a circle with a thin white ring, drawn at the
// screen's pixel density.
QPixmap roundAvatar(const QString &path, qreal devicePixelRatio)
{
    // An empty path never reaches the loader. A path that fails to load also ends as a null
    // pixmap, and both fall back to the default picture.
    QPixmap source = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (source.isNull())
        source = ORBAccountPictures::pixmap(ORBUserIconLabel::DefaultPicture);
    // Size in device pixels, so a ratio of 1.5 gives 66.
    const int side = qRound(AvatarSize * devicePixelRatio);
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    // The inset of 1 px keeps the outer half of the 2 px ring inside the pixmap at ratio 1.
    circle.addEllipse(QRectF(1, 1, side - 2, side - 2));
    painter.setClipPath(circle);
    painter.drawPixmap(QRect(0, 0, side, side), source);
    // Clipping is turned off so the ring is drawn over the circle's edge instead of being cut by
    // it.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2 * devicePixelRatio));
    painter.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    painter.end();
    // With the ratio set, the 66 px pixmap of the example above still lays out as 44 logical
    // pixels.
    round.setDevicePixelRatio(devicePixelRatio);
    return round;
}

} // namespace

ORBUserIconLabel::ORBUserIconLabel(QWidget *parent)
    : QLabel(parent)
{
    // This precedes setIconPath below, which can fall back to ORBAccountPictures for the default
    // picture.
    ORBAccountPictures::ensureLoaded();
    setObjectName(QStringLiteral("userIcon"));
    setToolTip(QStringLiteral("用户头像"));
    setFixedSize(AvatarSize, AvatarSize);
    setCursor(Qt::PointingHandCursor);
    for (QTimer *timer : {&m_showTimer, &m_hideTimer}) {
        // Both timers share one delay and fire once. Starting a running timer restarts its
        // countdown instead of queueing a second one.
        timer->setInterval(HoverDelayMs);
        timer->setSingleShot(true);
    }
    connect(&m_showTimer, &QTimer::timeout, this, &ORBUserIconLabel::slotShowUserInfoWidget);
    connect(&m_hideTimer, &QTimer::timeout, this, &ORBUserIconLabel::slotHideUserInfoWidget);
    setIconPath(QString());
}

void ORBUserIconLabel::attachLogin(ILoginIntf *login)
{
    // UniqueConnection lets attachLogin run again without doubling either connection.
    connect(login, &ILoginIntf::sigLoginSuccess, this, &ORBUserIconLabel::slotLoginSuccess, Qt::UniqueConnection);
    // Calling userInfoWidget() here creates the user card as soon as the login is attached.
    connect(login, &ILoginIntf::sigLoginSuccess, userInfoWidget(), &ORBUserInfoWidget::slotLoginSuccess,
            Qt::UniqueConnection);
}

ORBUserInfoWidget *ORBUserIconLabel::userInfoWidget()
{
    if (!m_userInfo) {
        m_userInfo = new ORBUserInfoWidget(this);
        // The card's enter and leave events drive the hide timer just as the avatar does.
        followHover(m_userInfo);
    }
    return m_userInfo;
}

ORBNoUserWidget *ORBUserIconLabel::noUserWidget()
{
    if (!m_noUser) {
        m_noUser = new ORBNoUserWidget(this);
        followHover(m_noUser);
    }
    return m_noUser;
}

void ORBUserIconLabel::followHover(ORBHoverCard *card)
{
    connect(card, &ORBHoverCard::sigEnter, this, &ORBUserIconLabel::slotStopHideTimer);
    connect(card, &ORBHoverCard::sigLeave, this, &ORBUserIconLabel::slotStartHideTimer);
}

void ORBUserIconLabel::setIconPath(const QString &path)
{
    m_iconPath = path;
    setPixmap(roundAvatar(path, devicePixelRatioF()));
}

void ORBUserIconLabel::slotStart()
{
    m_hideTimer.stop();
    m_showTimer.start();
}

void ORBUserIconLabel::slotStop()
{
    m_showTimer.stop();
    m_hideTimer.start();
}

void ORBUserIconLabel::slotClick()
{
    // The pending show is cancelled so the card is not placed a second time when the timer would
    // have fired.
    m_showTimer.stop();
    slotShowUserInfoWidget();
}

void ORBUserIconLabel::slotShowUserInfoWidget()
{
    // The state is read when the card appears, not when the timer started.
    const bool signedIn = ORBLoginComponent::instance().loginState() == ORBLoginApi::LoggedIn;
    QWidget *card = signedIn ? static_cast<QWidget *>(userInfoWidget()) : static_cast<QWidget *>(noUserWidget());
    // The other card may exist from an earlier login state; it is null if it was never made.
    if (QWidget *other = signedIn ? static_cast<QWidget *>(m_noUser) : static_cast<QWidget *>(m_userInfo))
        other->hide();
    // Below the avatar, its right edge under the avatar's.
    const QPoint below = mapToGlobal(QPoint(width(), height() + 2));
    // Right-aligned: with a 44 px avatar and a 300 px card, the card's left edge sits 300 px left
    // of the avatar's global right edge.
    card->move(below.x() - card->width(), below.y());
    card->show();
    card->raise();
}

void ORBUserIconLabel::slotHideUserInfoWidget()
{
    // Only cards that have been made are hidden; this never creates one.
    for (QWidget *card : {static_cast<QWidget *>(m_userInfo), static_cast<QWidget *>(m_noUser)}) {
        if (card)
            card->hide();
    }
}

void ORBUserIconLabel::slotStopHideTimer()
{
    m_hideTimer.stop();
}

void ORBUserIconLabel::slotStartHideTimer()
{
    m_hideTimer.start();
}

void ORBUserIconLabel::slotLoginSuccess(VUserInfo user)
{
    setIconPath(user.iconPath);
}

void ORBUserIconLabel::enterEvent(QEvent *event)
{
    QLabel::enterEvent(event);
    emit enterLabel();
}

void ORBUserIconLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    emit leaveLabel();
}

void ORBUserIconLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the label counts, so dragging off the avatar before letting go gives
    // no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
