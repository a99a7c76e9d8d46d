/*
 * Keeps users in a JSON state file, and tickets and failure counts in memory, with both maps
 * guarded by one mutex. signIn checks the throttle under the lock, releases it for the file read
 * and the password hash, then locks again to record a failure or issue a ticket. issueTicket and
 * dropExpired take no lock and rely on the caller holding m_mutex. addUser works on the file alone
 * and needs no store instance.
 */
#include "AccountStore.h"

#include "JsonKey.h"
#include "PasswordHash.h"
#include "ServiceContext.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QString UsersFile = QStringLiteral("users.json");
constexpr int MaxTickets = 10000;
constexpr int MaxTrackedNames = 10000;

// The first record with the name wins. The result is an empty object when none matches or the file
// has no "users" array.
QJsonObject findUser(const QJsonObject &users, const QString &userName)
{
    for (const QJsonValue &value : users.value(key("users")).toArray()) {
        if (value.toObject().value(key("username")).toString() == userName)
            return value.toObject();
    }
    return QJsonObject();
}

} // namespace

AccountStore::AccountStore(ServiceContext &context)
    : m_context(context)
{
}

AccountStore::Outcome AccountStore::signIn(const QString &userName, const QString &password, QString *ticket,
                                           QJsonObject *user, int *retryAfterSeconds)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Reading by value leaves no entry behind for names that were never refused.
        const Failures failures = m_failures.value(userName);
        if (failures.blockedUntil.isValid() && now < failures.blockedUntil) {
            *retryAfterSeconds = static_cast<int>(std::max<qint64>(1, now.secsTo(failures.blockedUntil)));
            return Throttled;
        }
    }

    // The slow hash runs outside the lock, so one sign-in does not stall the ticket checks of
    // other requests.
    const QJsonObject record = findUser(m_context.readStateObject(UsersFile), userName);
    // An unknown user costs the same hashing as a wrong password.
    const bool valid = PasswordHash::verify(password, record.value(key("password")).toString()) && !record.isEmpty();

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!valid) {
        // At the bound, one entry in hash order is dropped to admit a new name. A name already
        // tracked is only updated.
        if (m_failures.size() >= MaxTrackedNames && !m_failures.contains(userName))
            m_failures.erase(m_failures.begin());
        Failures &failures = m_failures[userName];
        ++failures.count;
        if (failures.count >= FreeFailures) {
            // The delay doubles from the third failure and is capped. Count 3 gives 1 s, 4 gives 2
            // s, 8 gives 32 s, and 9 and later give min(60, 64) = 60 s. Attempts made during a
            // block return Throttled at the top and do not raise the count.
            const int delay = std::min(MaxDelaySeconds, 1 << std::min(failures.count - FreeFailures, 6));
            failures.blockedUntil = now.addSecs(delay);
        }
        return Refused;
    }
    // Success forgets all earlier failures of the name.
    m_failures.remove(userName);
    *ticket = issueTicket(userName);
    *user = record.value(key("profile")).toObject();
    return SignedIn;
}

QString AccountStore::issueTicket(const QString &userName)
{
    // Expired tickets are cleared first, so the bound evicts a live ticket only when MaxTickets
    // are all still valid.
    dropExpired();
    if (m_tickets.size() >= MaxTickets) {
        // The ticket closest to its end makes room.
        auto oldest = std::min_element(m_tickets.begin(), m_tickets.end(),
                                       [](const Ticket &a, const Ticket &b) { return a.expires < b.expires; });
        m_tickets.erase(oldest);
    }
    const QString ticket = QStringLiteral("TGT-") + PasswordHash::randomHex(32);
    m_tickets.insert(ticket, {userName, QDateTime::currentDateTimeUtc().addSecs(TicketSeconds)});
    return ticket;
}

void AccountStore::dropExpired()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = m_tickets.begin(); it != m_tickets.end();) {
        if (it->expires <= now)
            it = m_tickets.erase(it);
        else
            ++it;
    }
}

QString AccountStore::renew(const QString &ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired();
    const auto found = m_tickets.constFind(ticket);
    if (found == m_tickets.constEnd())
        return QString();
    const QString userName = found->userName;
    // The old ticket is removed before issuing, so the renewed ticket does not count against
    // MaxTickets next to it.
    m_tickets.remove(ticket);
    return issueTicket(userName);
}

void AccountStore::signOut(const QString &ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tickets.remove(ticket);
}

QString AccountStore::userOfTicket(const QString &ticket)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropExpired();
    // An unknown or expired ticket yields a default Ticket, whose empty name means no user.
    return m_tickets.value(ticket).userName;
}

QJsonObject AccountStore::userRecord(const QString &userName) const
{
    // Takes no mutex, since only the file is read.
    return findUser(m_context.readStateObject(UsersFile), userName).value(key("profile")).toObject();
}

bool AccountStore::addUser(ServiceContext &context, const QString &userName, const QString &password,
                           const QJsonObject &profile, QString *error)
{
    if (userName.isEmpty() || password.isEmpty()) {
        *error = QStringLiteral("a user needs a name and a password");
        return false;
    }
    QJsonObject users = context.readStateObject(UsersFile);
    QJsonArray list = users.value(key("users")).toArray();
    // Walks backwards so removeAt does not skip the element after a removed one. Every record with
    // the name goes, so adding replaces.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (list.at(i).toObject().value(key("username")).toString() == userName)
            list.removeAt(i);
    }
    QJsonObject fullProfile = profile;
    // The stored profile always carries the name under "UserName", overriding any value the caller
    // passed.
    fullProfile.insert(key("UserName"), userName);
    list.append(QJsonObject{{key("username"), userName},
                            {key("password"), PasswordHash::create(password)},
                            {key("profile"), fullProfile}});
    users.insert(key("users"), list);
    if (!context.writeStateObject(UsersFile, users)) {
        *error = QStringLiteral("cannot write the users file");
        return false;
    }
    return true;
}
