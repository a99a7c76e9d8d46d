/*
 * Sets up a frameless tool-tip window with a white, bordered style and reports the mouse's entry
 * and exit as signals.
 */
#include "ORBHoverCard.h"

ORBHoverCard::ORBHoverCard(QWidget *parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Showing the card leaves focus with the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("hoverCard"));
    setStyleSheet(QStringLiteral("#hoverCard { background: white; border: 1px solid #c9d3e0; }"
                                 "QLabel { color: #555656; }"));
}

void ORBHoverCard::enterEvent(QEvent *event)
{
    QFrame::enterEvent(event);
    emit sigEnter();
}

void ORBHoverCard::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    emit sigLeave();
}
