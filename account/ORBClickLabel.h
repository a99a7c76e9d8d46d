#pragma once

#include <QLabel>

// A label that acts as a link: it says when it is clicked, entered and left.
class ORBClickLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ORBClickLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();
    void entered();
    void left();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
