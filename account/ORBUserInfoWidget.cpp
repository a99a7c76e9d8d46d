/*
 * The signed-in user's hover card. The constructor lays out four rows: a head row with the level
 * picture, the name and three buttons; a row of marks; the points row with refresh and a message
 * tip; and a three-column grid of six shortcuts. The name arrives first from slotLoginSuccess.
 * slotRefreshScore then fills the name, points, level and marks from the record that
 * ORBRefershScoreThread sends back. slotMsg turns state texts into clearing, a waiting text or a
 * refresh. Account actions go through slotUserOperate, which hides the card and re-emits
 * sigUserOperate; the other links open ORBAccountPages pages.
 */
#include "ORBUserInfoWidget.h"

#include "ORBAccountPages.h"
#include "ORBAccountPictures.h"
#include "ORBClickLabel.h"
#include "ORBLoginComponent.h"
#include "ORBRefershScoreThread.h"
#include "ORBUserMenu.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *cardButton(const QString &text, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(toolTip);
    // Auto-raise keeps the buttons flat until hovered, so they read as links on the card.
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ORBUserInfoWidget::ORBUserInfoWidget(QWidget *parent)
    : ORBHoverCard(parent)
    , m_levels(ORBGradeLevels::load(QCoreApplication::applicationDirPath()))
    , m_level(new QLabel(this))
    , m_name(new QLabel(this))
    , m_points(new ORBClickLabel(QString(), this))
    , m_vip(new QLabel(this))
    , m_auth(new QLabel(this))
    , m_phone(new ORBClickLabel(QString(), this))
    , m_expert(new ORBClickLabel(QString(), this))
    , m_messageTip(new QLabel(this))
    , m_menu(new ORBUserMenu(this))
{
    setFixedSize(300, 178);
    // This appends to the widget's existing sheet instead of replacing it. The [shortcut="true"]
    // rule matches the property addShortcut sets.
    setStyleSheet(styleSheet()
                  + QStringLiteral("#userName { color: #1f2d3d; font-weight: bold; font-size: 11pt; }"
                                   "#points { color: #e67e22; }"
                                   "ORBClickLabel[shortcut=\"true\"] { color: #1f5fae; padding: 3px; }"
                                   "QToolButton { color: #1f5fae; }"));
    // These object names are what the #userName and #points selectors above match.
    m_name->setObjectName(QStringLiteral("userName"));
    m_points->setObjectName(QStringLiteral("points"));
    m_level->setFixedSize(22, 22);
    m_level->setScaledContents(true);
    m_messageTip->setObjectName(QStringLiteral("messageTip"));

    auto *marks = new QHBoxLayout;
    marks->setSpacing(3);
    // The static_casts to QLabel only compile because ORBClickLabel derives from QLabel. All four
    // marks get the same scaled 18x18 box.
    for (QLabel *mark : {m_vip, m_auth, static_cast<QLabel *>(m_phone), static_cast<QLabel *>(m_expert)}) {
        mark->setFixedSize(18, 18);
        mark->setScaledContents(true);
        marks->addWidget(mark);
    }
    marks->addStretch();

    auto *head = new QHBoxLayout;
    head->addWidget(m_level);
    head->addWidget(m_name);
    head->addStretch();
    auto *centre = cardButton(QStringLiteral("个人中心"), QStringLiteral("进入个人中心"), this);
    auto *logout = cardButton(QStringLiteral("注销"), QStringLiteral("注销登录"), this);
    auto *more = cardButton(QStringLiteral("▾"), QString(), this);
    head->addWidget(centre);
    head->addWidget(logout);
    head->addWidget(more);
    connect(centre, &QToolButton::clicked, this, &ORBUserInfoWidget::slotEnterUserCenter);
    connect(logout, &QToolButton::clicked, this, &ORBUserInfoWidget::slotLogout);
    connect(more, &QToolButton::clicked, this, &ORBUserInfoWidget::slotUserMenuClick);

    auto *score = new QHBoxLayout;
    score->addWidget(m_points);
    auto *refresh = cardButton(QStringLiteral("刷新"), QStringLiteral("刷新积分"), this);
    score->addWidget(refresh);
    score->addStretch();
    score->addWidget(m_messageTip);
    connect(m_points, &ORBClickLabel::clicked, this, &ORBUserInfoWidget::slotCredit);
    connect(refresh, &QToolButton::clicked, this, &ORBUserInfoWidget::slotRefreshClick);

    auto *shortcuts = new QGridLayout;
    int position = 0;
    // Each shortcut pairs its label with the slot it triggers, so adding an entry needs no other
    // wiring.
    const std::pair<QString, void (ORBUserInfoWidget::*)()> entries[] = {
        {QStringLiteral("专家用户"), &ORBUserInfoWidget::slotExpertClick},
        {QStringLiteral("我的问答"), &ORBUserInfoWidget::slotMQClick},
        {QStringLiteral("我的收藏"), &ORBUserInfoWidget::slotStowClick},
        {QStringLiteral("礼品商城"), &ORBUserInfoWidget::slotGiftClick},
        {QStringLiteral("我的消息"), &ORBUserInfoWidget::slotMessageClick},
        {QStringLiteral("每日精选"), &ORBUserInfoWidget::slotStartDailyNews},
    };
    for (const auto &entry : entries) {
        // Position/3 gives the row and position%3 the column. The fifth entry, position 4,
        // therefore lands at row 1, column 1, and the six entries fill two rows.
        shortcuts->addWidget(addShortcut(entry.first, entry.second), position / 3, position % 3);
        ++position;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addLayout(head);
    layout->addLayout(marks);
    layout->addLayout(score);
    layout->addLayout(shortcuts);

    connect(m_menu, &ORBUserMenu::sigUserOperate, this, &ORBUserInfoWidget::slotUserOperate);
    connect(m_phone, &ORBClickLabel::clicked, this, &ORBUserInfoWidget::slotPhoneClick);
    // The expert mark and the expert shortcut open the same page.
    connect(m_expert, &ORBClickLabel::clicked, this, &ORBUserInfoWidget::slotExpertClick);
}

ORBClickLabel *ORBUserInfoWidget::addShortcut(const QString &text, void (ORBUserInfoWidget::*slot)())
{
    auto *label = new ORBClickLabel(text, this);
    // The property is set before the label is first shown, so the style sheet's shortcut rule
    // applies when it is polished.
    label->setProperty("shortcut", true);
    label->setAlignment(Qt::AlignCenter);
    connect(label, &ORBClickLabel::clicked, this, slot);
    return label;
}

QString ORBUserInfoWidget::nameText() const
{
    return m_name->text();
}

QString ORBUserInfoWidget::pointsText() const
{
    return m_points->text();
}

void ORBUserInfoWidget::setMark(QLabel *mark, const QString &picture, const QString &toolTip)
{
    mark->setPixmap(ORBAccountPictures::pixmap(ORBAccountPictures::Folder + picture));
    mark->setToolTip(toolTip);
}

// The card follows the login: the state texts come from the title bar.
void ORBUserInfoWidget::slotMsg(QString message)
{
    // Logging out or cancelling empties the name, the points and the level. Texts matching no
    // branch are ignored.
    if (message == QLatin1String("logOut") || message == QLatin1String("loginCancel")) {
        m_name->clear();
        m_points->clear();
        m_levelPicture.clear();
        m_level->clear();
    } else if (message == QLatin1String("loging")) {
        m_points->setText(QStringLiteral("正在登录…"));
    } else if (message == QLatin1String("logIn") || message == QLatin1String("refresh")) {
        // This only requests a refresh, and slotRefreshClick ignores it while signed out or while
        // a thread exists.
        slotRefreshClick();
    } else if (message == QLatin1String("messageTip")) {
        m_messageTip->setText(QStringLiteral("有新消息"));
    } else if (message == QLatin1String("clearMessageTip")) {
        m_messageTip->clear();
    }
}

void ORBUserInfoWidget::slotLoginSuccess(VUserInfo userInfo)
{
    // The nickname is preferred, and an empty one falls back to the account name.
    m_name->setText(userInfo.nickName.isEmpty() ? userInfo.userName : userInfo.nickName);
    // The login data carries no points, so the record is fetched to fill them.
    slotRefreshClick();
}

void ORBUserInfoWidget::slotPhoneClick()
{
    ORBAccountPages::open(ORBAccountPages::MobileBind);
}

void ORBUserInfoWidget::slotExpertClick()
{
    ORBAccountPages::open(ORBAccountPages::ExpertApply);
}

void ORBUserInfoWidget::slotMQClick()
{
    ORBAccountPages::open(ORBAccountPages::MyQuestions);
}

void ORBUserInfoWidget::slotStowClick()
{
    ORBAccountPages::open(ORBAccountPages::MyFavourites);
}

void ORBUserInfoWidget::slotGiftClick()
{
    ORBAccountPages::open(ORBAccountPages::GiftShop);
}

void ORBUserInfoWidget::slotMessageClick()
{
    // The new-message tip is dropped as soon as the user goes to the messages.
    m_messageTip->clear();
    ORBAccountPages::open(ORBAccountPages::MyMessages);
}

// One refresh at a time; the thread copies the signed-in user's data.
void ORBUserInfoWidget::slotRefreshClick()
{
    ISSOIntf *sso = ORBLoginComponent::instance().sso();
    // A missing SSO interface, a signed-out session or a set m_refresh each end the call without
    // starting a thread.
    if (!sso || !sso->isSignedIn() || m_refresh)
        return;
    // User data and ticket are handed over at construction, so the thread does not go back to the
    // SSO interface.
    m_refresh = new ORBRefershScoreThread(sso->userData(), sso->ticket());
    connect(m_refresh, &ORBRefershScoreThread::sigGetScoreEnd, this, &ORBUserInfoWidget::slotRefreshScore);
    // The thread object deletes itself through the event loop once run() returns.
    connect(m_refresh, &QThread::finished, m_refresh, &QObject::deleteLater);
    m_refresh->start();
}

void ORBUserInfoWidget::slotRefreshScore(USER_INFO userInfo)
{
    const QString nick = userInfo.value(QStringLiteral("Nick"));
    m_name->setText(nick.isEmpty() ? userInfo.value(QStringLiteral("UserName")) : nick);
    const QString points = userInfo.value(QStringLiteral("Point"));
    // An empty Point shows as 0; Point "1520" shows as 1520 followed by the label text.
    m_points->setText((points.isEmpty() ? QStringLiteral("0") : points) + QStringLiteral(" (我的积分)"));
    // The level is looked up from the points text. An empty picture path sets a null pixmap, which
    // clears the label.
    m_levelPicture = ORBGradeLevels::picture(m_levels.levelFor(points));
    m_level->setPixmap(m_levelPicture.isEmpty() ? QPixmap() : QPixmap(m_levelPicture));
    // The tooltip shows the level name itself.
    m_level->setToolTip(m_levels.levelFor(points));

    const QString vip = userInfo.value(QStringLiteral("VipFlag"));
    // Any VipFlag other than empty or "common" counts as VIP.
    const bool isVip = !vip.isEmpty() && vip != QLatin1String("common");
    setMark(m_vip, isVip ? QStringLiteral("vip.png") : QStringLiteral("V.png"),
            isVip ? QStringLiteral("VIP用户") : QStringLiteral("普通用户"));
    // Only the exact text "true" counts; "True" or "1" reads as not authenticated. The same holds
    // for the phone and expert fields below.
    const bool authenticated = userInfo.value(QStringLiteral("bAuth")) == QLatin1String("true");
    setMark(m_auth, QStringLiteral("authuser.png"), authenticated ? QStringLiteral("已认证") : QStringLiteral("未认证"));
    // The authentication mark is shown only for authenticated users.
    m_auth->setVisible(authenticated);
    const bool phone = userInfo.value(QStringLiteral("MobileIsChecked")) == QLatin1String("true");
    setMark(m_phone, phone ? QStringLiteral("phone_u.png") : QStringLiteral("noPhone.png"),
            phone ? QStringLiteral("已绑定手机") : QStringLiteral("未绑定手机"));
    const bool expert = userInfo.value(QStringLiteral("IsExpert")) == QLatin1String("true");
    setMark(m_expert, expert ? QStringLiteral("expert.png") : QStringLiteral("notExpert.png"),
            expert ? QStringLiteral("专家用户") : QStringLiteral("申请成为专家"));
}

void ORBUserInfoWidget::slotUserMenuClick()
{
    // The menu opens at the pointer's global position, not anchored to the button.
    m_menu->popup(QCursor::pos());
}

void ORBUserInfoWidget::slotStartDailyNews()
{
    emit sigShowDailyNews();
}

void ORBUserInfoWidget::slotUserOperate(QString userOperate)
{
    // The card hides before the signal goes out, so it is gone before any receiver acts.
    hide();
    emit sigUserOperate(userOperate);
}

void ORBUserInfoWidget::slotLogout()
{
    // Logout and the user centre go through the same route, each with a fixed operation text.
    slotUserOperate(QStringLiteral("logOut"));
}

void ORBUserInfoWidget::slotEnterUserCenter()
{
    slotUserOperate(QStringLiteral("myCentre"));
}

void ORBUserInfoWidget::slotCredit()
{
    ORBAccountPages::open(ORBAccountPages::MyPoints);
}
