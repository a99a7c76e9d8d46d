#pragma once

#include <QMenu>

// The menu of the user card: points, personal centre, password, sign out.
class ORBUserMenu : public QMenu
{
    Q_OBJECT
public:
    explicit ORBUserMenu(QWidget *parent = nullptr);

signals:
    void sigUserOperate(QString userOperate);
    void focusOut();

public slots:
    void slotMyPoints();
    void slotShowSelfInfo();
    void slotChangePassWord();
    void slotLogOutTriged();

protected:
    void hideEvent(QHideEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
