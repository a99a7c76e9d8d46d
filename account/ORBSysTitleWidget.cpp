/*
 * Builds and drives the main window's title band: logo and title, a row of function buttons, the
 * channel buttons, and the user's name and avatar. Channel clicks pass through a signal mapper to
 * slotOnChannelClicked, which switches page, starts a program or opens a link according to the
 * entry's kind. attachLogin wires the login component's signals to slots that refresh the avatar
 * and name, notify companion windows and re-emit to the main window. The band also paints the skin
 * background and drags the whole window.
 */
#include "ORBSysTitleWidget.h"

#include "AccountLog.h"
#include "ORBAccountPages.h"
#include "ORBAccountPictures.h"
#include "ORBKeyedLinks.h"
#include "ORBLoginComponent.h"
#include "ORBMenu.h"
#include "ORBTitleButton.h"
#include "ORBUserIconLabel.h"
#include "ORBUserInfoWidget.h"
#include "core/ORBAppFiles.h"
#include "core/ORBCompanionNames.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBProduct.h"
#include "core/ORBRegistryRoots.h"
#include "core/ORBUserDataLogUtils.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "platform/RegistrySettings.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared literally with the channel's name to bring up a running software manager instead of
// starting another.
const QString SoftwareManagerChannel = QStringLiteral("软件管家");
const QString ShowDailyNewsValue = QStringLiteral("ShowDailyNews");

} // namespace

// channels may be null, which leaves the row with no channel buttons.
ORBSysTitleWidget::ORBSysTitleWidget(const QString &version, QWidget *parent, const IORBChannelList *channels)
    : QWidget(parent)
    , m_channelMapper(new QSignalMapper(this))
    , m_userIcon(new ORBUserIconLabel(this))
    , m_newSkinMark(new QLabel(this))
    , m_title(new QLabel(titleText(), this))
    , m_userName(new QLabel(this))
{
    setObjectName(QStringLiteral("ORBSysTitleWidget"));
    setFixedHeight(DefaultHeight);
    // White text on the skin, for the labels and the buttons alike.
    QPalette onSkin = palette();
    onSkin.setColor(QPalette::WindowText, Qt::white);
    onSkin.setColor(QPalette::ButtonText, Qt::white);
    setPalette(onSkin);
    setToolTip(QString());
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(QFont(QStringLiteral("微软雅黑"), 9));
    // The tool tip carries the display name and the version passed in.
    m_title->setToolTip(ORBProduct::DisplayName + QLatin1Char(' ') + version);

    auto *logo = new QLabel(this);
    // Taken from the icon at 20×20 so that a high-density screen can use the "@2x" picture.
    logo->setPixmap(ORBAccountPictures::icon(ORBAccountPictures::Folder + QStringLiteral("logo.png")).pixmap(20, 20));

    auto *top = new QHBoxLayout;
    top->setContentsMargins(10, 4, 4, 0);
    top->setSpacing(2);
    top->addWidget(logo);
    top->addWidget(m_title);
    top->addStretch();
    // The call order sets the buttons' left-to-right order after the stretch.
    connect(addFunctionButton(top, QStringLiteral("daily.png"), QStringLiteral("每日精选")), &QToolButton::clicked,
            this, &ORBSysTitleWidget::slotShowDailyNews);
    // The skin button is kept so that the new-skins mark can be placed on it.
    QToolButton *skin = addFunctionButton(top, QStringLiteral("skin.png"), QStringLiteral("皮肤"));
    connect(skin, &QToolButton::clicked, this, &ORBSysTitleWidget::slotShowSkinManager);
    connect(addFunctionButton(top, QStringLiteral("feedback.png"), QStringLiteral("意见反馈")), &QToolButton::clicked,
            this, &ORBSysTitleWidget::slotFeedBack);
    connect(addFunctionButton(top, QStringLiteral("more.png"), QStringLiteral("菜单")), &QToolButton::clicked, this,
            &ORBSysTitleWidget::slotShowFunMenu);
    connect(addFunctionButton(top, QStringLiteral("minimize.png"), QStringLiteral("最小化")), &QToolButton::clicked,
            this, &ORBSysTitleWidget::signalMinimizeMainForm);
    connect(addFunctionButton(top, QStringLiteral("close.png"), QStringLiteral("关闭")), &QToolButton::clicked, this,
            &ORBSysTitleWidget::signalCloseMainForm);
    // The "new skins" mark sits on the skin button's corner.
    m_newSkinMark->setParent(skin);
    m_newSkinMark->setPixmap(ORBAccountPictures::icon(ORBAccountPictures::Folder + QStringLiteral("newVersion.png")).pixmap(10, 10));
    // addFunctionButton has already fixed the width at 28, so the mark sits at x = 28 − 11 = 17,
    // one pixel from the top.
    m_newSkinMark->move(skin->width() - 11, 1);
    // Stays hidden until slotHasNewTB(true).
    m_newSkinMark->hide();

    m_channelRow = new QHBoxLayout;
    m_channelRow->setContentsMargins(12, 0, 16, 10);
    m_channelRow->setSpacing(4);
    // Channel buttons are inserted before this stretch, which pushes the name and avatar to the
    // right end.
    m_channelRow->addStretch();
    m_userName->setObjectName(QStringLiteral("userName"));
    m_channelRow->addWidget(m_userName, 0, Qt::AlignVCenter);
    // Starting empty also hides the label.
    showUserName(QString());
    m_channelRow->addWidget(m_userIcon, 0, Qt::AlignBottom);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addStretch();
    layout->addLayout(m_channelRow);

    connect(m_channelMapper, &QSignalMapper::mappedInt, this, &ORBSysTitleWidget::slotOnChannelClicked);
    // The avatar handles its own hover and click; the band only connects them.
    connect(m_userIcon, &ORBUserIconLabel::enterLabel, m_userIcon, &ORBUserIconLabel::slotStart);
    connect(m_userIcon, &ORBUserIconLabel::leaveLabel, m_userIcon, &ORBUserIconLabel::slotStop);
    connect(m_userIcon, &ORBUserIconLabel::clicked, m_userIcon, &ORBUserIconLabel::slotClick);

    // Read once, so that the value exists for the daily-picks program.
    RegistrySettings(ORBRegistryRoots::Root).value(ShowDailyNewsValue, true);
    // Must follow the layout setup, since the buttons go into m_channelRow.
    setChannels(channels);
}

ORBMenu *ORBSysTitleWidget::menu()
{
    // Built on first use and then reused, so its two signals are forwarded only once.
    if (!m_menu) {
        m_menu = new ORBMenu(this);
        connect(m_menu, &ORBMenu::sigShowOptions, this, &ORBSysTitleWidget::sigShowOptions);
        connect(m_menu, &ORBMenu::sigShowNewFeature, this, &ORBSysTitleWidget::sigShowNewFeature);
    }
    return m_menu;
}

void ORBSysTitleWidget::attachLogin(ILoginIntf *login)
{
    // A null login is ignored, so without a component nothing is wired and the avatar keeps its
    // default.
    if (!login)
        return;
    m_userIcon->attachLogin(login);
    // UniqueConnection lets attachLogin run again with the same objects without duplicate slot
    // calls.
    const Qt::ConnectionType once = Qt::UniqueConnection;
    // The user's card only matters once somebody can sign in.
    ORBUserInfoWidget *card = m_userIcon->userInfoWidget();
    connect(card, &ORBUserInfoWidget::sigUserOperate, this, &ORBSysTitleWidget::slotUserOperate, once);
    connect(card, &ORBUserInfoWidget::sigShowDailyNews, this, &ORBSysTitleWidget::slotShowDailyNews, once);
    connect(login, &ILoginIntf::sigLoginSuccess, this, &ORBSysTitleWidget::slotLoginSuccess, once);
    connect(login, &ILoginIntf::sigGetUserInfoSucess, this, &ORBSysTitleWidget::slotGetUserInfoSuccess, once);
    connect(login, &ILoginIntf::sigLogining, this, &ORBSysTitleWidget::loging, once);
    connect(login, &ILoginIntf::sigLoadUserIconFail, this, &ORBSysTitleWidget::slotGetUserIconFail, once);
    connect(login, &ILoginIntf::sigIconHadChage, this, &ORBSysTitleWidget::slotGetUserIconSuccess, once);
    connect(login, &ILoginIntf::sigLoginFail, this, &ORBSysTitleWidget::sigLoginFail, once);
    connect(login, &ILoginIntf::sigCancel, this, &ORBSysTitleWidget::sigLoginCancel, once);
    connect(login, &ILoginIntf::sigLogout, this, &ORBSysTitleWidget::slotLogOutTriged, once);
}

QString ORBSysTitleWidget::titleText()
{
    const QString tag = RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::EditionTagValue).toString();
    QString suffix;
    // A tag starting "0" gives " - 内测版", one starting "1" gives " - 体验版", and anything else,
    // including no tag, gives no suffix.
    if (tag.startsWith(QLatin1Char('0')))
        suffix = QStringLiteral(" - 内测版");
    else if (tag.startsWith(QLatin1Char('1')))
        suffix = QStringLiteral(" - 体验版");
    // The title starts with a space.
    return QLatin1Char(' ') + ORBProduct::DisplayName + suffix;
}

QPoint ORBSysTitleWidget::dragTarget(const QPoint &start, const QPoint &delta, const QRect &available, int windowWidth)
{
    // A move is refused, not clamped. The target is kept only when its top is above the available
    // bottom less BottomMargin and its left edge is right of the available left less half the
    // window width. For an 800-pixel window on a screen starting at 0, x must exceed −400.
    const QPoint target = start + delta;
    const bool aboveBottom = target.y() < available.bottom() - BottomMargin;
    const bool rightOfLeft = target.x() > available.left() - windowWidth / 2;
    return aboveBottom && rightOfLeft ? target : start;
}

void ORBSysTitleWidget::showUserName(const QString &name)
{
    m_userName->setText(name);
    // An empty label still loads its font to be laid out, on every start
    // before the window first shows.
    m_userName->setVisible(!name.isEmpty());
}

QToolButton *ORBSysTitleWidget::addFunctionButton(QHBoxLayout *row, const QString &icon, const QString &toolTip)
{
    // Function buttons are fixed at 28×24 with 16-pixel icons.
    auto *button = new ORBTitleButton(ORBTitleButton::Function, this);
    button->setIcon(ORBAccountPictures::icon(ORBAccountPictures::Folder + icon));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(28, 24);
    button->setToolTip(toolTip);
    row->addWidget(button);
    return button;
}

void ORBSysTitleWidget::setChannels(const IORBChannelList *channels)
{
    m_channels = channels;
    rebuildChannelButtons();
}

void ORBSysTitleWidget::rebuildChannelButtons()
{
    // Deleting the old buttons removes them from the layout, and the mapper drops the mappings of
    // destroyed objects.
    qDeleteAll(m_channelButtons);
    m_channelButtons.clear();
    const int count = m_channels ? m_channels->count() : 0;
    for (int index = 0; index < count; ++index) {
        auto *button = new ORBTitleButton(ORBTitleButton::Channel, this);
        button->setObjectName(QStringLiteral("channel"));
        button->setText(m_channels->entry(index).name);
        button->setCheckable(true);
        button->setMinimumHeight(34);
        // Inserting at the index keeps the buttons in list order ahead of the stretch.
        m_channelRow->insertWidget(index, button, 0, Qt::AlignBottom);
        m_channelMapper->setMapping(button, index);
        connect(button, &QToolButton::clicked, m_channelMapper, qOverload<>(&QSignalMapper::map));
        m_channelButtons.append(button);
    }
    // After a rebuild no channel is current and no button is checked.
    m_currentChannel = -1;
}

QString ORBSysTitleWidget::shownUserName() const
{
    return m_userName->text();
}

void ORBSysTitleWidget::setBackground(const QPixmap &background)
{
    m_background = background;
    update();
}

void ORBSysTitleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        // The skin's picture covers the whole window; the band shows its top.
        const qreal scale = qreal(m_background.width()) / qMax(1, width());
        painter.drawPixmap(rect(), m_background, QRectF(0, 0, m_background.width(), height() * scale));
        return;
    }
    // When no skin picture is set, the band is filled with a vertical blue gradient instead.
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(0x1b, 0x4f, 0x96));
    band.setColorAt(1, QColor(0x2c, 0x7b, 0xd6));
    painter.fillRect(rect(), band);
}

void ORBSysTitleWidget::mousePressEvent(QMouseEvent *event)
{
    // Only a left press starts a drag; other buttons go to QWidget.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // The press's global position and the window's position are kept so that each move can work
    // out how far the window still has to go.
    m_pressPosition = event->globalPos();
    m_pressWindowPosition = window()->pos();
}

void ORBSysTitleWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    QWidget *frame = window();
    const QRect available = QApplication::desktop()->availableGeometry(frame);
    // The delta is the cursor's travel since the press less the window's travel since the press.
    // Press at (100,100) with the window at (0,0), then the cursor at (130,110) with the window
    // already at (20,0), gives a delta of (10,10) and a target of (30,10).
    const QPoint target =
        dragTarget(frame->pos(), event->globalPos() - m_pressPosition - (frame->pos() - m_pressWindowPosition),
                   available, frame->width());
    if (target != frame->pos())
        frame->move(target);
}

void ORBSysTitleWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void ORBSysTitleWidget::slotEnterGroup()
{
    // Builds the menu if needed, only to reuse its group-link handling.
    menu()->slotEnterGroup();
}

void ORBSysTitleWidget::slotShowSkinManager()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("皮肤"));
    emit sigChangeSkin();
}

void ORBSysTitleWidget::slotShowFunMenu()
{
    auto *button = qobject_cast<QWidget *>(sender());
    // The menu pops up under the clicking button's bottom-left corner, or at the cursor when the
    // slot is not reached through a signal.
    menu()->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void ORBSysTitleWidget::slotShowLoginForm(QString msg)
{
    QString userName;
    // "relog-user1" splits into "relog" and "user1", giving "user1"; "relog-" alone leaves one
    // part and no name.
    if (msg.startsWith(QLatin1String("relog-"))) {
        const QStringList parts = msg.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (parts.size() > 1)
            userName = parts.last();
    }
    ILoginIntf *login = ORBLoginComponent::instance().login();
    if (!login)
        return;
    // Without a name, the window opens only while nobody is signed in; with a name, it always
    // opens so that user can sign in again.
    if (userName.isEmpty() && login->loginState() != ORBLoginApi::LoggedOut)
        return;
    if (!userName.isEmpty())
        login->showLoginWindow(userName);
    else
        login->showLoginWindow();
}

void ORBSysTitleWidget::slotHPLogin()
{
    // Opens the login window through the same checks, with no user name.
    slotShowLoginForm();
}

void ORBSysTitleWidget::slotLogOutTriged()
{
    // After logout the state is no longer LoggedIn, so the avatar path is cleared.
    refreshAvatar();
    showUserName(QString());
    m_userIcon->userInfoWidget()->slotMsg(QStringLiteral("logOut"));
    emit sigUserLogin(QStringLiteral("logOut"));
    // Tells the sign-in observer window, if one exists.
    sendToGntFrame(QStringLiteral("LOGOUT"));
}

void ORBSysTitleWidget::slotGetUserIconFail()
{
    refreshAvatar();
}

void ORBSysTitleWidget::slotGetUserIconSuccess()
{
    refreshAvatar();
    emit sigHomePangeUserIconHadChange();
}

void ORBSysTitleWidget::slotUserOperate(QString userOperate)
{
    // These operation strings come from the user's card.
    if (userOperate == QLatin1String("logOut")) {
        if (ILoginIntf *login = ORBLoginComponent::instance().login())
            login->logout();
    } else if (userOperate == QLatin1String("myCentre")) {
        ORBAccountPages::open(ORBAccountPages::UserCentre);
    }
}

void ORBSysTitleWidget::slotOnChannelClicked(int index)
{
    // An out-of-range index or a missing list does nothing, not even the usage record.
    if (!m_channels || index < 0 || index >= m_channels->count())
        return;
    // Only the clicked button stays checked, so the row behaves as exclusive.
    for (int i = 0; i < m_channelButtons.size(); ++i)
        m_channelButtons.at(i)->setChecked(i == index);
    m_currentChannel = index;
    const IORBChannelList::Entry channel = m_channels->entry(index);
    switch (channel.kind) {
    case IORBChannelList::Page:
    case IORBChannelList::WebPage:
        emit signalChangeToPage(pageIndexOf(index));
        break;
    case IORBChannelList::Program:
        startChannelProgram(channel);
        break;
    case IORBChannelList::WebLink:
        ORBKeyedLinks::openAddress(channel.target);
        break;
    // Any other kind value is still checked, recorded and signalled, but takes no action.
    default:
        break;
    }
    ORBUserDataLogUtils::instance().recordManualEvent(channel.name);
    emit sigChannelClicked(index);
}

// Pages are stacked in channel order, one per page channel.
int ORBSysTitleWidget::pageIndexOf(int channelIndex) const
{
    // Channel kinds [Page, Program, WebPage, Page] put channel 3 on page 2.
    int page = 0;
    for (int i = 0; i < channelIndex; ++i) {
        const int kind = m_channels->entry(i).kind;
        if (kind == IORBChannelList::Page || kind == IORBChannelList::WebPage)
            ++page;
    }
    return page;
}

void ORBSysTitleWidget::startChannelProgram(const IORBChannelList::Entry &channel)
{
    if (channel.name == SoftwareManagerChannel) {
        // A running software manager is only brought up.
        const WindowHandle window = FindWindowByProp(ORBCompanion::SoftwareManagerProperty);
        if (window) {
            // A running manager gets a message instead of a second start.
            NativeWindows::post(window, WindowMessage::plain(ORBWindowMessage::SoftwareManagerShow));
            return;
        }
    }
    // A failed start is only logged; the channel still counts as clicked.
    if (!StartDetached(channel.target))
        qCWarning(lcAccount) << "could not start the channel program of" << channel.name;
}

void ORBSysTitleWidget::slotCurSkinChanged(const QString &backgroundPath)
{
    // An empty path keeps the current background but still notifies companion windows and
    // listeners.
    if (!backgroundPath.isEmpty())
        setBackground(QPixmap(backgroundPath));
    // Every window carrying the skin-sync property is told to follow the new skin.
    for (WindowHandle window : FindAllWindowsByProp(ORBCompanion::SkinSyncProperty))
        NativeWindows::post(window, WindowMessage::plain(ORBWindowMessage::SkinSynchronise));
    emit sigSkinChanged(backgroundPath);
}

void ORBSysTitleWidget::slotHasNewTB(bool bHasNew)
{
    m_newSkinMark->setVisible(bHasNew);
}

void ORBSysTitleWidget::slotLoginSuccess(VUserInfo user)
{
    qCInfo(lcAccount) << "登录成功";
    refreshAvatar();
    // Shows the nickname when it is set, else the account name.
    showUserName(user.nickName.isEmpty() ? user.userName : user.nickName);
    m_userIcon->userInfoWidget()->slotMsg(QStringLiteral("logIn"));
    // Listeners get "logIn-" plus the account name, never the nickname.
    emit sigUserLogin(QStringLiteral("logIn-") + user.userName);
    if (const WindowHandle softwareManager = FindWindowByProp(ORBCompanion::SoftwareManagerProperty))
        NativeWindows::post(softwareManager, WindowMessage::plain(ORBWindowMessage::SoftwareManagerLoggedIn));
    // The text is sent exactly as written, for the observer window to match.
    sendToGntFrame(QStringLiteral("LOGINEDN"));
    emit sigLoginSuccessed();
}

void ORBSysTitleWidget::slotGetUserInfoSuccess(QString)
{
    m_userIcon->userInfoWidget()->slotMsg(QStringLiteral("refresh"));
}

void ORBSysTitleWidget::slotFeedBack()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("意见反馈"));
    emit sigShowFeedback();
}

void ORBSysTitleWidget::slotShowDailyNews()
{
    // Stored as true each time before launching, so the daily-picks program reads it as on.
    RegistrySettings(ORBRegistryRoots::Root).setValue(ShowDailyNewsValue, true);
    const QString program = QApplication::applicationDirPath() + QStringLiteral("/Apps/Bulletra/Bulletra.exe");
    // A missing program is logged at info level, which the category hides by default.
    if (!ShellOpen(program))
        qCInfo(lcAccount) << "the daily picks program is not installed";
}

void ORBSysTitleWidget::refreshAvatar()
{
    const ORBLoginComponent &component = ORBLoginComponent::instance();
    QString path;
    // Only a signed-in user gets a picture path; in every other state the path stays empty.
    // LoggedIn is only reported when the component loaded.
    if (component.loginState() == ORBLoginApi::LoggedIn) {
        path = component.options()->currentUserIconPath();
        if (path.isEmpty())
            path = ORBAccountPictures::Folder + QStringLiteral("userlog.png");
    }
    m_userIcon->setIconPath(path);
}

void ORBSysTitleWidget::sendToGntFrame(const QString &text)
{
    // Nothing is sent when no window carries the sign-in observer property.
    if (const WindowHandle window = FindWindowByProp(ORBCompanion::SignInObserverProperty))
        SendCopyData(window, 0, text, true);
}
