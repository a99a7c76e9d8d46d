#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

class QWidget;

// What the login component "ORBLogin.dll" hands the workbench: the three
// objects behind its exports and the records its signals carry. The
// component is loaded at run time and resolved by the export names below.

// The signed-in user.
struct VUserInfo
{
    QString userName;
    QString nickName;
    // The avatar picture on disk; empty for the default picture.
    QString iconPath;
};

// The user's registration data, as the account service keeps it.
struct USER_REG_INFO
{
    QString userName;
    QString realName;
    QString email;
    QString mobile;
    QString company;
};

Q_DECLARE_METATYPE(VUserInfo)
Q_DECLARE_METATYPE(USER_REG_INFO)

namespace ORBLoginApi {

inline const QString LibraryName = QStringLiteral("ORBLogin.dll");

enum LoginState { LoggedOut = 0, LoggingIn = 1, LoggedIn = 2 };

// The reasons sigLoginFail gives.
enum LoginFailure {
    WrongCredentials = 1, // a wrong password and an unknown user alike
    TooManyAttempts = 2,
    ServiceUnreachable = 3,
    TicketExpired = 4,
    BadAnswer = 5,
};

} // namespace ORBLoginApi

// The login service: the login window, the account protocol, the ticket.
class ILoginIntf : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int loginState() const = 0;
    virtual void showLoginWindow() = 0;
    // The window with the name filled in, for signing in again as that user.
    virtual void showLoginWindow(const QString &userName) = 0;
    // Signs in with the remembered ticket, without a window; a failure
    // opens the window with its message.
    virtual void loginWithSavedCredentials() = 0;
    virtual void logout() = 0;

signals:
    void sigLoginSuccess(VUserInfo user);
    // The user's ticket-granting ticket; it never leaves the process.
    void sigGetUserTGT(QString userTgt);
    // The user's record as a JSON text.
    void sigGetUserInfoSucess(QString userInfo);
    void sigLogining();
    void sigLoadUserIconFail();
    void sigIconHadChage();
    void sigLoginFail(int failFlag);
    void sigCancel();
    void sigLogout();
    void sigUpdateUserData(USER_REG_INFO info);
};

// What the component remembers between runs, and the current user.
class ILoginOptionIntf
{
public:
    virtual ~ILoginOptionIntf() = default;

    virtual QString currentUserName() const = 0;
    virtual QString currentUserIconPath() const = 0;
    virtual bool rememberPassword() const = 0;
    virtual bool autoLogin() const = 0;
};

// Single sign-on for the account web pages.
class ISSOIntf
{
public:
    virtual ~ISSOIntf() = default;

    virtual bool isSignedIn() const = 0;
    // The signed-in user's record as a JSON object text; empty when nobody is.
    virtual QString userData() const = 0;
    // The current ticket, for the account service's calls; empty when
    // nobody is signed in.
    virtual QString ticket() const = 0;
    // The address that opens target (a full address) through the redirect
    // page "u/go.html" of the service site.
    virtual QString signUrl(const QString &target) const = 0;
};

extern "C" {
typedef ILoginIntf *(*GetLoginIntfFunction)();
typedef ILoginOptionIntf *(*GetLoginOptionIntfFunction)();
typedef ISSOIntf *(*GetSSOIntfFunction)();
typedef void (*ReleaseFunction)();
}
