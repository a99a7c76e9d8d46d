#pragma once

#include "ORBLoginApi.h"

#include <QSettings>

// The login component's option file, "LoginOption.ini" in its folder of the
// user's data: the last user, whether to remember the sign-in and whether to
// sign in at start. Nothing secret is ever written here.
class LoginOptionFile : public ILoginOptionIntf
{
public:
    static inline const QString FileName = QStringLiteral("LoginOption.ini");

    explicit LoginOptionFile(const QString &folder);

    QString currentUserName() const override;
    QString currentUserIconPath() const override;
    bool rememberPassword() const override;
    bool autoLogin() const override;

    QString lastUserName() const;
    void setSignedIn(const QString &userName);
    void setSignedOut();
    void setRemembered(const QString &userName, bool remember, bool autoLogin);

private:
    mutable QSettings m_file;
    QString m_currentUser;
};
