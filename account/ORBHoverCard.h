#pragma once

#include <QFrame>

// A card that pops up under the avatar: a frameless window that tells when
// the mouse comes in and goes out, so the avatar can keep it open.
class ORBHoverCard : public QFrame
{
    Q_OBJECT
public:
    explicit ORBHoverCard(QWidget *parent = nullptr);

signals:
    void sigEnter();
    void sigLeave();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
