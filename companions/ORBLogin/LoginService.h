#pragma once

#include "AccountClient.h"
#include "ORBLoginApi.h"
#include "TicketStore.h"

#include <QPointer>
#include <QTimer>

class LoginOptionFile;
class LoginWindow;
class SingleSignOn;

// The login service behind "getLoginIntf": runs the login window, signs in
// against the account API with a password or the remembered ticket, keeps
// the ticket renewed while signed in and signs out.
class LoginService : public ILoginIntf
{
    Q_OBJECT
public:
    static constexpr int MinRenewalSeconds = 60;
    static constexpr int RetryRenewalSeconds = 60;

    LoginService(LoginOptionFile &options, SingleSignOn &sso, const QString &privateFolder, QObject *parent = nullptr);
    ~LoginService() override;

    int loginState() const override { return m_state; }
    void showLoginWindow() override;
    void showLoginWindow(const QString &userName) override;
    void loginWithSavedCredentials() override;
    void logout() override;

    // The text shown to the user for a failure.
    static QString failureText(int failure, int retryAfterSeconds = 0);

private:
    struct Attempt
    {
        QString userName;
        bool remember = false;
        bool autoLogin = false;
        bool fromWindow = false;
    };

    LoginWindow *window();
    void openWindow(const QString &userName, const QString &message);
    void start(const QString &userName, const QString &password, bool remember, bool autoLogin, bool fromWindow);
    void startWithTicket(const Attempt &attempt);
    void succeed(const Attempt &attempt, const AccountClient::Result &result);
    void fail(const Attempt &attempt, int failure, int retryAfterSeconds);
    void cancel();
    void endSession();
    void renewTicket();
    void scheduleRenewal(int seconds);
    bool isCurrent(quint64 attempt) const { return attempt == m_attempt; }

    LoginOptionFile &m_options;
    SingleSignOn &m_sso;
    AccountClient m_client;
    TicketStore m_tickets;
    QPointer<LoginWindow> m_window;
    QTimer m_renewal;
    int m_state = ORBLoginApi::LoggedOut;
    // Raised by every new try and by a cancel, so a late answer to an
    // abandoned try is dropped.
    quint64 m_attempt = 0;
    QString m_userName;
    bool m_remembered = false;
};
