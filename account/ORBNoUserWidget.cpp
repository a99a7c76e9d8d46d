/*
 * Builds the signed-out hover card: a hint line above two link labels. Each label switches between
 * the normal and hover styles on its enter and leave signals. "Log in" hides the card and opens
 * the component's login window; "register" records an event and opens the registration page.
 */
#include "ORBNoUserWidget.h"

#include "ORBClickLabel.h"
#include "ORBKeyedLinks.h"
#include "ORBLoginComponent.h"
#include "core/ORBServiceHosts.h"
#include "core/ORBUserDataLogUtils.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ORBNoUserWidget::ORBNoUserWidget(QWidget *parent)
    : ORBHoverCard(parent)
    , m_login(new ORBClickLabel(QStringLiteral("登录"), this))
    , m_register(new ORBClickLabel(QStringLiteral("注册"), this))
{
    // Keeps the object name the base sets, so the base style sheet's #hoverCard rule still
    // applies.
    setObjectName(QStringLiteral("hoverCard"));
    setFixedSize(220, 110);
    auto *hint = new QLabel(QStringLiteral("登录后可查看积分与等级"), this);
    hint->setStyleSheet(HintStyle);
    hint->setAlignment(Qt::AlignCenter);
    auto *buttons = new QHBoxLayout;
    // Both labels share the same size, style and hover wiring; only their click slots differ.
    for (ORBClickLabel *label : {m_login, m_register}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(80, 30);
        label->setStyleSheet(NormalStyle);
        connect(label, &ORBClickLabel::entered, this, &ORBNoUserWidget::slotEnterButton);
        connect(label, &ORBClickLabel::left, this, &ORBNoUserWidget::slotLeaveButton);
        buttons->addWidget(label);
    }
    m_login->setObjectName(QStringLiteral("loginLink"));
    m_register->setObjectName(QStringLiteral("registerLink"));
    connect(m_login, &ORBClickLabel::clicked, this, &ORBNoUserWidget::slotLogin);
    connect(m_register, &ORBClickLabel::clicked, this, &ORBNoUserWidget::slotRegister);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(buttons);
}

void ORBNoUserWidget::slotEnterButton()
{
    // sender() is the label whose signal fired, so one slot serves both labels. When the slot is
    // called directly, sender() is null and nothing changes.
    if (auto *label = qobject_cast<QLabel *>(sender()))
        label->setStyleSheet(HoverStyle);
}

void ORBNoUserWidget::slotLeaveButton()
{
    if (auto *label = qobject_cast<QLabel *>(sender()))
        label->setStyleSheet(NormalStyle);
}

void ORBNoUserWidget::slotLogin()
{
    // Hidden first so that the card does not stay over the login window.
    hide();
    // Without a login component, the click only hides the card.
    if (ILoginIntf *login = ORBLoginComponent::instance().login())
        login->showLoginWindow();
}

void ORBNoUserWidget::slotRegister()
{
    ORBUserDataLogUtils::instance().recordManualEvent(QStringLiteral("注册"));
    // Registration does not need the login component; it is a plain service-site page.
    ORBKeyedLinks::openAddress(ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/pages/register/")));
}
