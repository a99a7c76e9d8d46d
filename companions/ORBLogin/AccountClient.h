#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>

// The account API of the maker's account service: sign in, renew a ticket,
// sign out. Every call is asynchronous and bounded, so the login window stays
// responsive whatever the service does.
class AccountClient : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        // 0 on success, else one of ORBLoginApi::LoginFailure.
        int failure = 0;
        QString ticket;
        int expiresInSeconds = 0;
        QJsonObject user;
        // Seconds the service asks to wait before the next try (throttling).
        int retryAfterSeconds = 0;
    };
    using Callback = std::function<void(const Result &)>;

    static constexpr int TimeoutMs = 10000;
    static constexpr qint64 MaxAnswerBytes = 1 << 20;

    explicit AccountClient(QObject *parent = nullptr);

    void signIn(const QString &userName, const QString &password, Callback done);
    // A new ticket for a valid one; the old one ends.
    void renew(const QString &ticket, Callback done);
    void signOut(const QString &ticket);
    // The user record of the ticket's user.
    void fetchUser(const QString &ticket, Callback done);

private:
    void post(const QString &path, const QJsonObject &body, Callback done);
    void watch(QNetworkReply *reply, Callback done);

    QNetworkAccessManager m_network;
};
