/*
 * Shows one tip request as a frameless window in the screen's bottom-right corner that does not
 * take focus. The constructor turns the request into a presentation and builds the widgets;
 * showInCorner then asks the shared stack for a place, watches the stack's folder and fades in.
 * The close button, the action button and the display timer all go through fadeOut, which releases
 * the place at once and closes when the fade ends; a folder change that shows a twin took the
 * place closes straight away. closeEvent releases again and emits closed, so release has to stay
 * harmless on a second call.
 */
#include "TipPopup.h"

#include "TipStack.h"
#include "messaging/ORBMessageClient.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString StyleSheet = QStringLiteral(
    "TipPopup { background: #ffffff; border: 1px solid #9db4cf; }"
    "#header { background: #2f6fb7; }"
    "#heading { color: #ffffff; font-weight: bold; padding: 6px 8px; }"
    "#close { color: #ffffff; background: transparent; border: none; font-size: 16px; padding: 0 8px; }"
    "#close:hover { background: #e0514c; }"
    "#body { color: #333333; padding: 4px 10px; }"
    "#action { color: #2f6fb7; background: transparent; border: none; text-decoration: underline; "
    "padding: 4px 10px; }");

} // namespace

TipPopup::TipPopup(const ORBTipRequest &request, TipStack *stack, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_request(request)
    , m_presentation(TipPresentation::fromRequest(request))
    , m_stack(stack)
    , m_displayTimer(new QTimer(this))
    , m_fade(new QPropertyAnimation(this, "windowOpacity", this))
{
    // A tool window that leaves the keyboard focus with whatever the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without this the stylesheet's background and border do not paint on a plain QWidget
    // subclass.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(m_presentation.heading);
    setStyleSheet(StyleSheet);
    buildLayout();

    m_displayTimer->setSingleShot(true);
    // One timeout starts the fade; the timer is started only in showInCorner, and only for a
    // positive show time.
    connect(m_displayTimer, &QTimer::timeout, this, &TipPopup::fadeOut);
}

QString TipPopup::contentKey(const ORBTipRequest &request)
{
    // The zero bytes keep the fields apart: title "ab" with content "c" hashes differently from
    // title "a" with content "bc".
    const QByteArray text = QByteArray::number(request.type) + '\0' + request.title.toUtf8() + '\0'
                            + request.content.toUtf8();
    // The same request gives the same 64 hex characters in every process, so twins started
    // separately compare equal in the stack.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

void TipPopup::buildLayout()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto *heading = new QLabel(m_presentation.heading, header);
    heading->setObjectName(QStringLiteral("heading"));
    // Plain text, so a title containing markup shows exactly as typed.
    heading->setTextFormat(Qt::PlainText);
    auto *close = new QPushButton(QStringLiteral("×"), header);
    close->setObjectName(QStringLiteral("close"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &TipPopup::fadeOut);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(heading, 1);
    headerLayout->addWidget(close);

    auto *body = new QLabel(m_presentation.bodyHtml, this);
    body->setObjectName(QStringLiteral("body"));
    // The body is built from escaped texts by TipPresentation, so rich text here renders only the
    // tags it added itself.
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(body, 1);

    const bool hasLink = !m_presentation.link.isEmpty();
    // The button appears for a clickable popup or one with a link; when both hold, clicking
    // replies instead of opening the link.
    if (m_presentation.clickable || hasLink) {
        auto *action = new QPushButton(m_presentation.linkText.isEmpty() ? QStringLiteral("查看详情")
                                                                         : m_presentation.linkText,
                                       this);
        action->setObjectName(QStringLiteral("action"));
        action->setCursor(Qt::PointingHandCursor);
        connect(action, &QPushButton::clicked, this, m_presentation.clickable ? &TipPopup::reply : &TipPopup::openLink);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(action);
        layout->addLayout(row);
    }
    setFixedWidth(Width);
    // The height follows the wrapped body at the fixed width and is held between 140 and 320; a
    // result of -1, meaning no height for width, gives 140.
    setFixedHeight(qBound(MinimumHeight, layout->heightForWidth(Width), MaximumHeight));
}

void TipPopup::showInCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the popup is placed as if on a 1024 by 768 screen.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The claim writes this process's entry before the window is shown.
    setGeometry(m_stack->claim(area, size(), contentKey(m_request)));

    // Only with a folder can a twin remove this entry. The watcher fires on any change in the
    // folder, and checkStillClaimed works out whether it concerned this popup.
    if (!m_stack->folder().isEmpty()) {
        m_watcher = new QFileSystemWatcher({m_stack->folder()}, this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TipPopup::checkStillClaimed);
    }
    // Starting fully transparent keeps the window from flashing at full opacity before the fade.
    setWindowOpacity(0.0);
    show();
    m_fade->setDuration(FadeInMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
    // A show time of zero or less keeps the popup until it is closed or replaced.
    if (m_request.showTime > 0)
        m_displayTimer->start(m_request.showTime);
}

void TipPopup::checkStillClaimed()
{
    // A twin took the place: it shows the same thing already, so this one
    // goes without a fade.
    if (!m_closing && !m_stack->isStillClaimed()) {
        // Set first, so a later watcher event or fadeOut does not close the popup a second time.
        m_closing = true;
        close();
    }
}

void TipPopup::closeEvent(QCloseEvent *event)
{
    // When fadeOut has already released, this call does nothing, because release checks m_claimed.
    m_stack->release();
    QWidget::closeEvent(event);
    // main quits on this through a queued connection, after this handler has returned.
    emit closed();
}

void TipPopup::fadeOut()
{
    // A second click during the fade does nothing, which also keeps the connection to close from
    // being made twice.
    if (m_closing)
        return;
    m_closing = true;
    m_displayTimer->stop();
    // Released when the fade begins, so a new popup can take the space while this one is still
    // fading.
    m_stack->release();
    // Stops a fade-in that may still be running and starts from the current opacity: closing at
    // 0.4 fades from 0.4 to 0 over 500 ms.
    m_fade->stop();
    m_fade->setDuration(FadeOutMs);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &QWidget::close);
    m_fade->start();
}

void TipPopup::reply()
{
    // A reply id of 0 sends nothing. A failed send is reported, and the popup fades out either
    // way.
    if (m_request.replyId != 0 && !ORBMessageClient::sendMessage(m_request.replyId, m_request.content))
        emit replyFailed();
    fadeOut();
}

void TipPopup::openLink()
{
    // The link is empty unless webLink accepted it, so only http and https addresses reach the
    // desktop.
    if (!m_presentation.link.isEmpty())
        QDesktopServices::openUrl(m_presentation.link);
    fadeOut();
}
