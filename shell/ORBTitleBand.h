#pragma once

#include <QWidget>

// The band across the top of the main window: the product's name, and the
// minimise and close buttons. Closing only hides the workbench.
class ORBTitleBand : public QWidget
{
    Q_OBJECT
public:
    explicit ORBTitleBand(QWidget *parent = nullptr);

signals:
    void signalMinimizeMainForm();
    void signalCloseMainForm();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_dragOffset;
};
