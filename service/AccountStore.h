#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <mutex>

class ServiceContext;

// The accounts of the service: users with salted password hashes in
// ".state/users.json" (read fresh at each sign-in, so an added user can
// sign in at once), tickets (TGT) kept in memory with an expiry, and the
// slowing-down of repeated failures per user name, known or not.
class AccountStore
{
public:
    static constexpr int TicketSeconds = 8 * 3600;
    static constexpr int FreeFailures = 3;
    static constexpr int MaxDelaySeconds = 60;

    enum Outcome { SignedIn, Refused, Throttled };

    explicit AccountStore(ServiceContext &context);

    // On success the ticket and the user's record.
    Outcome signIn(const QString &userName, const QString &password, QString *ticket, QJsonObject *user,
                   int *retryAfterSeconds);
    // A fresh ticket in place of a valid one; empty when it is not valid.
    QString renew(const QString &ticket);
    void signOut(const QString &ticket);
    // The user a valid ticket belongs to; empty otherwise.
    QString userOfTicket(const QString &ticket);
    QJsonObject userRecord(const QString &userName) const;

    // For the operators' command: adds or replaces a user.
    static bool addUser(ServiceContext &context, const QString &userName, const QString &password,
                        const QJsonObject &profile, QString *error);

private:
    struct Ticket {
        QString userName;
        QDateTime expires;
    };
    struct Failures {
        int count = 0;
        QDateTime blockedUntil;
    };

    QString issueTicket(const QString &userName);
    void dropExpired();

    ServiceContext &m_context;
    std::mutex m_mutex;
    QHash<QString, Ticket> m_tickets;
    QHash<QString, Failures> m_failures;
};
