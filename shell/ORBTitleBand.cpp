/*
 * Builds a fixed 40-pixel band in a blue palette with white text. It holds the product name in a
 * font two points larger, then a stretch, then two auto-raised buttons whose clicks are re-emitted
 * as the minimise and close signals. Pressing and dragging with the left button anywhere on the
 * band moves the whole window.
 */
#include "ORBTitleBand.h"

#include "core/ORBProduct.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

ORBTitleBand::ORBTitleBand(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBand"));
    setFixedHeight(40);
    setAutoFillBackground(true);
    QPalette band = palette();
    band.setColor(QPalette::Window, QColor(0x1f, 0x5f, 0xae));
    band.setColor(QPalette::WindowText, Qt::white);
    band.setColor(QPalette::ButtonText, Qt::white);
    setPalette(band);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 4, 0);
    auto *title = new QLabel(ORBProduct::DisplayName, this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 2);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch();

    auto addButton = [this, layout](const QString &text, const QString &toolTip) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(toolTip);
        button->setAutoRaise(true);
        button->setFixedSize(32, 28);
        layout->addWidget(button);
        return button;
    };
    connect(addButton(QStringLiteral("—"), QStringLiteral("最小化")), &QToolButton::clicked, this,
            &ORBTitleBand::signalMinimizeMainForm);
    connect(addButton(QStringLiteral("×"), QStringLiteral("关闭")), &QToolButton::clicked, this,
            &ORBTitleBand::signalCloseMainForm);
}

// A frameless window moves by its title band.
void ORBTitleBand::mousePressEvent(QMouseEvent *event)
{
    // The offset is the cursor's distance from the window frame's corner. A press at (300, 200) on
    // a window at (100, 50) stores (200, 150), so a move to (350, 260) puts the window at (150,
    // 110) and the grab point stays under the cursor.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPos() - window()->frameGeometry().topLeft();
}

void ORBTitleBand::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        window()->move(event->globalPos() - m_dragOffset);
}
