#pragma once

#include <QToolButton>

// A button of the title band: white icon or text on the skin, a rounded
// light wash under the mouse, a dark one while pressed, and for a channel
// that is on show a stronger wash and bold text. Painted here rather than
// by a style sheet: the sheet's style polished every widget of the band and
// took a good part of the start before the window first showed.
class ORBTitleButton : public QToolButton
{
    Q_OBJECT
public:
    enum Kind { Function, Channel };

    explicit ORBTitleButton(Kind kind, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    const Kind m_kind;
    bool m_hovered = false;
};
