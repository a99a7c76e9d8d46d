/*
 * Paints each title-band button itself. First comes a translucent rounded wash picked from the
 * pressed, checked and hover states. Then a Function button gets its icon centred and a Channel
 * button gets white text. enterEvent and leaveEvent keep m_hovered current and repaint, because
 * the hover wash depends on that flag alone.
 */
#include "ORBTitleButton.h"

#include <QPainter>

namespace {

constexpr int kCornerRadius = 3;
// A channel's text keeps this much room around it.
const QMargins kChannelPadding(15, 4, 15, 4);

} // namespace

ORBTitleButton::ORBTitleButton(Kind kind, QWidget *parent) : QToolButton(parent), m_kind(kind)
{
    setCursor(Qt::PointingHandCursor);
    if (m_kind == Channel) {
        QFont channelFont = font();
        channelFont.setPointSize(10);
        setFont(channelFont);
    }
}

QSize ORBTitleButton::sizeHint() const
{
    // Icon plus a fixed margin, so a 16x16 icon gives 28x24.
    if (m_kind == Function)
        return iconSize() + QSize(12, 8);
    // Wide enough for the bold text a channel on show gets.
    QFont bold = font();
    bold.setBold(true);
    const QSize text = QFontMetrics(bold).size(Qt::TextSingleLine, this->text());
    // Adds 30 px of width and 8 px of height to the bold text, so text measuring 40x14 gives
    // 70x22. Checking the button therefore never changes its width.
    return text.grownBy(kChannelPadding);
}

void ORBTitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash;
    // Pressed wins over checked, and checked wins over hover. With none of these the colour stays
    // invalid and no wash is drawn.
    if (isDown())
        wash = QColor(0, 0, 0, 40);
    else if (isChecked())
        wash = QColor(255, 255, 255, 64);
    else if (m_hovered)
        wash = QColor(255, 255, 255, 40);
    if (wash.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    }
    if (m_kind == Function) {
        const QSize size = iconSize();
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&painter, target);
        return;
    }
    QFont textFont = font();
    textFont.setBold(isChecked());
    painter.setFont(textFont);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void ORBTitleButton::enterEvent(QEvent *event)
{
    m_hovered = true;
    // The repaint is needed because the wash depends on m_hovered, which the base class does not
    // track.
    update();
    QToolButton::enterEvent(event);
}

void ORBTitleButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}
