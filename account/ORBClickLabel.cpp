/*
 * Makes a label with a pointing-hand cursor emit click, enter and leave signals.
 */
#include "ORBClickLabel.h"

#include <QMouseEvent>

ORBClickLabel::ORBClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ORBClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the label and released outside is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ORBClickLabel::enterEvent(QEvent *event)
{
    QLabel::enterEvent(event);
    emit entered();
}

void ORBClickLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    emit left();
}
