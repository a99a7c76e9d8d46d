/*
 * Drives sign-in through m_state. start() either sends the password through AccountClient or, when
 * the password is empty, goes through startWithTicket(). Every asynchronous answer is checked
 * against the attempt counter before it reaches succeed() or fail(). succeed() stores the options
 * and the remembered ticket, hands the ticket and user record to SingleSignOn, and arms a one-shot
 * timer that calls renewTicket() at three quarters of the ticket's lifetime. logout() and a
 * refused renewal both end in endSession(), which forgets the ticket in the store, SingleSignOn
 * and the option file, then emits sigLogout.
 */
#include "LoginService.h"

#include "LoginLog.h"
#include "LoginOptionFile.h"
#include "LoginWindow.h"
#include "SingleSignOn.h"

#include <QJsonDocument>

LoginService::LoginService(LoginOptionFile &options, SingleSignOn &sso, const QString &privateFolder,
                           QObject *parent)
    : ILoginIntf(parent), m_options(options), m_sso(sso), m_tickets(privateFolder)
{
    // Registers the records so that queued connections can carry them in the interface's signals.
    qRegisterMetaType<VUserInfo>();
    qRegisterMetaType<USER_REG_INFO>();
    // Single shot: each successful or retried renewal schedules the next one itself through
    // scheduleRenewal().
    m_renewal.setSingleShot(true);
    connect(&m_renewal, &QTimer::timeout, this, &LoginService::renewTicket);
}

LoginService::~LoginService()
{
    // m_window is a QPointer, so this deletes nothing if the window was never made or is already
    // gone.
    delete m_window;
}

// retryAfterSeconds is used only for TooManyAttempts and is raised to at least 1, so an answer of
// 0 still reads as 1 second. Any other code, BadAnswer among them, gets the unrecognised-answer
// text.
QString LoginService::failureText(int failure, int retryAfterSeconds)
{
    switch (failure) {
    case ORBLoginApi::WrongCredentials:
        return QStringLiteral("用户名或密码错误");
    case ORBLoginApi::TooManyAttempts:
        return QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(qMax(1, retryAfterSeconds));
    case ORBLoginApi::ServiceUnreachable:
        return QStringLiteral("无法连接账号服务，请检查网络后重试");
    case ORBLoginApi::TicketExpired:
        return QStringLiteral("登录已过期，请重新输入密码");
    default:
        return QStringLiteral("账号服务的答复无法识别，请稍后重试");
    }
}

// Builds the window on first use and connects it once; later calls reuse it. A request from the
// window always starts a try with fromWindow set, even when its password is empty and the
// remembered ticket is meant.
LoginWindow *LoginService::window()
{
    if (!m_window) {
        m_window = new LoginWindow;
        connect(m_window, &LoginWindow::loginRequested, this,
                [this](const QString &userName, const QString &password, bool remember, bool autoLogin) {
                    start(userName, password, remember, autoLogin, true);
                });
        connect(m_window, &LoginWindow::cancelled, this, &LoginService::cancel);
    }
    return m_window;
}

void LoginService::openWindow(const QString &userName, const QString &message)
{
    // The remembered hint is offered only for the last user, so opening the window for another
    // name never suggests a stored ticket.
    const bool remembered = m_options.rememberPassword() && userName == m_options.lastUserName();
    LoginWindow *form = window();
    form->prepare(userName, remembered, m_options.autoLogin());
    form->showMessage(message);
    form->show();
    form->raise();
    form->activateWindow();
}

void LoginService::showLoginWindow()
{
    openWindow(m_options.lastUserName(), QString());
}

void LoginService::showLoginWindow(const QString &userName)
{
    openWindow(userName, QString());
}

void LoginService::loginWithSavedCredentials()
{
    const QString userName = m_options.lastUserName();
    // Acts only when signed out, with a last user and a remembered sign-in; otherwise nothing
    // happens and no signal is emitted.
    if (m_state != ORBLoginApi::LoggedOut || userName.isEmpty() || !m_options.rememberPassword())
        return;
    // An empty password makes start() use the stored ticket; fromWindow false means a failure
    // opens the window.
    start(userName, QString(), true, m_options.autoLogin(), false);
}

void LoginService::start(const QString &userName, const QString &password, bool remember, bool autoLogin,
                         bool fromWindow)
{
    // A new try while signed in first signs out, so the old session's ticket is dropped before the
    // new one arrives.
    if (m_state == ORBLoginApi::LoggedIn)
        logout();
    const Attempt attempt{userName, remember, autoLogin, fromWindow};
    // A new id makes any answer still on its way for an earlier try stale; the callbacks check it
    // through isCurrent().
    const quint64 id = ++m_attempt;
    m_state = ORBLoginApi::LoggingIn;
    if (m_window)
        m_window->setBusy(true);
    qCInfo(lcLogin) << "signing in" << userName;
    emit sigLogining();
    // An empty password means the remembered ticket is used instead.
    if (password.isEmpty())
        return startWithTicket(attempt);
    m_client.signIn(userName, password, [this, attempt, id](const AccountClient::Result &result) {
        if (!isCurrent(id))
            return;
        if (result.failure)
            return fail(attempt, result.failure, result.retryAfterSeconds);
        succeed(attempt, result);
    });
}

// The remembered ticket is renewed, which proves it and gives a fresh one,
// then the user's record is fetched with the new one.
void LoginService::startWithTicket(const Attempt &attempt)
{
    // No new id is taken here: this continues the try that start() just numbered.
    const quint64 id = m_attempt;
    m_tickets.read(attempt.userName, [this, attempt, id](const QString &ticket) {
        if (!isCurrent(id))
            return;
        // If nothing is stored for the user, this counts as an expired ticket, so the window asks
        // for the password.
        if (ticket.isEmpty())
            return fail(attempt, ORBLoginApi::TicketExpired, 0);
        m_client.renew(ticket, [this, attempt, id](const AccountClient::Result &renewed) {
            if (!isCurrent(id))
                return;
            if (renewed.failure) {
                // A refused ticket is reported as expired rather than as a wrong password, and
                // only then is the stored copy deleted. A network failure keeps the copy for the
                // next try.
                const int failure = renewed.failure == ORBLoginApi::WrongCredentials ? ORBLoginApi::TicketExpired
                                                                                    : renewed.failure;
                if (failure == ORBLoginApi::TicketExpired)
                    m_tickets.remove(attempt.userName);
                return fail(attempt, failure, renewed.retryAfterSeconds);
            }
            m_client.fetchUser(renewed.ticket, [this, attempt, id, renewed](const AccountClient::Result &user) {
                if (!isCurrent(id))
                    return;
                if (user.failure)
                    return fail(attempt, user.failure, 0);
                // The renewal's result carries the fresh ticket and its lifetime; only the user
                // record is taken from the fetch.
                AccountClient::Result signedIn = renewed;
                signedIn.user = user.user;
                succeed(attempt, signedIn);
            });
        });
    });
}

void LoginService::succeed(const Attempt &attempt, const AccountClient::Result &result)
{
    m_state = ORBLoginApi::LoggedIn;
    m_userName = attempt.userName;
    m_remembered = attempt.remember;
    m_options.setRemembered(attempt.userName, attempt.remember, attempt.autoLogin);
    // Without remember, any ticket stored earlier for this user is removed on a successful
    // sign-in.
    if (attempt.remember)
        m_tickets.write(attempt.userName, result.ticket);
    else
        m_tickets.remove(attempt.userName);
    m_sso.setSignedIn(result.ticket, result.user);
    m_options.setSignedIn(attempt.userName);
    // Renews at three quarters of the lifetime: a 3600 s ticket is renewed after 2700 s.
    // scheduleRenewal() raises anything below 60 s, including 0, to 60 s.
    scheduleRenewal(result.expiresInSeconds * 3 / 4);
    if (m_window)
        m_window->hide();
    qCInfo(lcLogin) << "signed in" << attempt.userName;

    VUserInfo user;
    user.userName = attempt.userName;
    user.nickName = result.user.value(QLatin1String("Nick")).toString();
    // The icon path comes from the option file, not from the service; an empty path also emits
    // sigLoadUserIconFail below.
    user.iconPath = m_options.currentUserIconPath();
    USER_REG_INFO registration;
    registration.userName = attempt.userName;
    registration.realName = result.user.value(QLatin1String("RealityName")).toString();
    registration.email = result.user.value(QLatin1String("email")).toString();
    registration.mobile = result.user.value(QLatin1String("sMobile")).toString();
    registration.company = result.user.value(QLatin1String("company")).toString();
    emit sigGetUserTGT(result.ticket);
    emit sigGetUserInfoSucess(m_sso.userData());
    emit sigUpdateUserData(registration);
    emit sigLoginSuccess(user);
    if (user.iconPath.isEmpty())
        emit sigLoadUserIconFail();
}

void LoginService::fail(const Attempt &attempt, int failure, int retryAfterSeconds)
{
    // A try begun from the window keeps the window open and shows the text there. Any other try,
    // such as the saved-credentials one, opens the window for that user.
    m_state = ORBLoginApi::LoggedOut;
    qCInfo(lcLogin) << "sign-in of" << attempt.userName << "failed:" << failure;
    if (attempt.fromWindow && m_window) {
        m_window->setBusy(false);
        m_window->showMessage(failureText(failure, retryAfterSeconds));
    } else {
        openWindow(attempt.userName, failureText(failure, retryAfterSeconds));
    }
    emit sigLoginFail(failure);
}

void LoginService::cancel()
{
    // The counter is raised even when no try runs. While signed in, the session stays and
    // sigCancel is not sent.
    const bool wasLoggingIn = m_state == ORBLoginApi::LoggingIn;
    ++m_attempt;
    if (wasLoggingIn)
        m_state = ORBLoginApi::LoggedOut;
    if (m_state != ORBLoginApi::LoggedIn)
        emit sigCancel();
}

void LoginService::logout()
{
    if (m_state != ORBLoginApi::LoggedIn)
        return;
    // Raising the counter makes a late sign-in or renewal answer be ignored.
    ++m_attempt;
    m_renewal.stop();
    // The sign-out is not awaited; the local session ends at once either way.
    m_client.signOut(m_sso.ticket());
    qCInfo(lcLogin) << "signing out" << m_userName;
    endSession();
}

// The service ended the ticket, or will; keeping it would only fail next
// time.
void LoginService::endSession()
{
    // m_userName is kept, so renewTicket() can reopen the window for the same user after this.
    m_tickets.remove(m_userName);
    m_sso.setSignedOut();
    m_options.setSignedOut();
    m_state = ORBLoginApi::LoggedOut;
    emit sigLogout();
}

void LoginService::scheduleRenewal(int seconds)
{
    // QTimer takes milliseconds; restarting replaces any renewal still pending.
    m_renewal.start(qMax(MinRenewalSeconds, seconds) * 1000);
}

void LoginService::renewTicket()
{
    // The current id, not a new one: a logout, cancel or new try in the meantime makes this answer
    // stale.
    const quint64 id = m_attempt;
    m_client.renew(m_sso.ticket(), [this, id](const AccountClient::Result &result) {
        if (!isCurrent(id) || m_state != ORBLoginApi::LoggedIn)
            return;
        // Only a refused ticket ends the session; any other failure keeps it and retries after
        // RetryRenewalSeconds.
        if (result.failure == ORBLoginApi::WrongCredentials) {
            endSession();
            openWindow(m_userName, failureText(ORBLoginApi::TicketExpired));
            return;
        }
        if (result.failure)
            return scheduleRenewal(RetryRenewalSeconds);
        // The record is read back from SingleSignOn's JSON text because setSignedIn() replaces
        // both the ticket and the record.
        QJsonObject user = QJsonDocument::fromJson(m_sso.userData().toUtf8()).object();
        m_sso.setSignedIn(result.ticket, user);
        // For a remembered sign-in the fresh ticket is stored, so the next start can use it.
        if (m_remembered)
            m_tickets.write(m_userName, result.ticket);
        emit sigGetUserTGT(result.ticket);
        scheduleRenewal(result.expiresInSeconds * 3 / 4);
    });
}
