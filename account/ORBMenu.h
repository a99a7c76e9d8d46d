#pragma once

#include <QMenu>

// The drop-down menu behind the title bar's menu button.
class ORBMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ORBMenu(QWidget *parent = nullptr);

signals:
    void signalClearDeskTop();
    void sigShowOptions();
    void sigShowNewFeature();

public slots:
    void slotSetOptions();
    void slotShowNewFeature();
    void slotEnterGroup();
    void slotFeedBack();
    void slotAcknowledgements();
};
