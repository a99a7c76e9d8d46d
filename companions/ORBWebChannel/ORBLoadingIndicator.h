#pragma once

#include <QTimer>
#include <QWidget>

// The turning ring shown over a page while it loads.
class ORBLoadingIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ORBLoadingIndicator(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
