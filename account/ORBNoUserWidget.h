#pragma once

#include "ORBHoverCard.h"

class ORBClickLabel;

// The card under the avatar while nobody is signed in: "log in" and
// "register".
class ORBNoUserWidget : public ORBHoverCard
{
    Q_OBJECT
public:
    explicit ORBNoUserWidget(QWidget *parent = nullptr);

    static inline const QString HoverStyle = QStringLiteral("QLabel{color: white; background-color: #62BF10;}");
    static inline const QString NormalStyle = QStringLiteral("QLabel{color: #555656;}");
    static inline const QString HintStyle = QStringLiteral("QLabel{color: #868686;}");

public slots:
    void slotEnterButton();
    void slotLeaveButton();
    void slotLogin();
    void slotRegister();

private:
    ORBClickLabel *m_login;
    ORBClickLabel *m_register;
};
