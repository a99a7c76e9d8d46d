/*
 * Serves the account API over HTTP on top of AccountStore. Each handler reads its input from a
 * JSON body or from form fields, asks the store to sign in, renew, sign out or resolve a ticket,
 * and answers JSON with a "result" flag. Refusals share one shape, and the HTTP status is set
 * after the body is written. The SOAP route uses the same store, accepting either a live ticket or
 * a password, and answers with the user's record as XML elements. The handlers keep no state of
 * their own between calls; everything lives in the store.
 */
#include "AccountEndpoints.h"

#include "AccountStore.h"
#include "JsonKey.h"
#include "ServiceContext.h"
#include "SoapEnvelope.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QXmlStreamWriter>

namespace {

using httplib::Request;
using httplib::Response;

// The request's JSON object, or its form fields.
QJsonObject requestFields(const Request &request)
{
    // A body that parses as a JSON object wins. Anything else, including an empty body or a JSON
    // array, falls back to the request's parameters, each taken as a string.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
    if (document.isObject())
        return document.object();
    QJsonObject fields;
    for (const auto &param : request.params)
        fields.insert(QString::fromStdString(param.first), QString::fromStdString(param.second));
    return fields;
}

QString bearerTicket(const Request &request)
{
    const QString header = QString::fromStdString(request.get_header_value("Authorization"));
    // "Bearer TGT-x " gives "TGT-x". Any other scheme or a missing header gives an empty string,
    // which userOfTicket resolves to no user, since issued tickets always carry the "TGT-" prefix.
    return header.startsWith(QLatin1String("Bearer ")) ? header.mid(7).trimmed() : QString();
}

void refuse(Response &response, int status, const char *error)
{
    ServiceContext::answerJson(response, {{key("result"), false}, {key("error"), key(error)}});
    response.status = status;
}

// Every field of the user's record as an element, in record order.
QByteArray userInfoXml(const QJsonObject &user)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    for (auto it = user.constBegin(); it != user.constEnd(); ++it)
        xml.writeTextElement(it.key(), it.value().toVariant().toString());
    return out;
}

} // namespace

AccountEndpoints::AccountEndpoints(AccountStore &accounts)
    : m_accounts(accounts)
{
}

void AccountEndpoints::registerRoutes(httplib::Server &server)
{
    server.Post("/api/account/v1/login", [this](const Request &request, Response &response) {
        const QJsonObject fields = requestFields(request);
        const QString userName = fields.value(key("username")).toString();
        const QString password = fields.value(key("password")).toString();
        // Missing fields are refused before the store is asked, so they cost no hashing and do not
        // count as a failed attempt.
        if (userName.isEmpty() || password.isEmpty())
            return refuse(response, 400, "missing_credentials");
        QString ticket;
        QJsonObject user;
        int retryAfter = 0;
        // The ticket and user are filled only on SignedIn, and retryAfter only on Throttled.
        switch (m_accounts.signIn(userName, password, &ticket, &user, &retryAfter)) {
        case AccountStore::SignedIn:
            return ServiceContext::answerJson(response, {{key("result"), true},
                                                         {key("tgt"), ticket},
                                                         {key("expires_in"), AccountStore::TicketSeconds},
                                                         {key("user"), user}});
        case AccountStore::Throttled:
            // Retry-After carries the whole seconds left of the block, at least 1.
            response.set_header("Retry-After", std::to_string(retryAfter));
            return refuse(response, 429, "too_many_failures");
        case AccountStore::Refused:
            return refuse(response, 401, "invalid_credentials");
        }
    });

    server.Post("/api/account/v1/tgt/renew", [this](const Request &request, Response &response) {
        // Renewal replaces the ticket. The old one stops working, and the new one gets a full
        // TicketSeconds from now.
        const QString ticket = m_accounts.renew(requestFields(request).value(key("tgt")).toString());
        if (ticket.isEmpty())
            return refuse(response, 401, "invalid_ticket");
        ServiceContext::answerJson(response, {{key("result"), true},
                                              {key("tgt"), ticket},
                                              {key("expires_in"), AccountStore::TicketSeconds}});
    });

    server.Post("/api/account/v1/logout", [this](const Request &request, Response &response) {
        // Answers true even for an unknown or expired ticket, so the reply tells nothing about it.
        m_accounts.signOut(requestFields(request).value(key("tgt")).toString());
        ServiceContext::answerJson(response, {{key("result"), true}});
    });

    server.Get("/api/account/v1/user", [this](const Request &request, Response &response) {
        // Here the ticket comes only from the Authorization header, while renew and logout read it
        // from the body.
        const QString userName = m_accounts.userOfTicket(bearerTicket(request));
        if (userName.isEmpty())
            return refuse(response, 401, "invalid_ticket");
        ServiceContext::answerJson(response, {{key("result"), true}, {key("user"), m_accounts.userRecord(userName)}});
    });

    // "password" may be the user's password or a ticket of that user; a
    // wrong one and an unknown user both get an empty result.
    server.Post("/service.asmx", [this](const Request &request, Response &response) {
        const SoapEnvelope call = SoapEnvelope::parse(QByteArray::fromStdString(request.body));
        if (!call.isValid())
            return ServiceContext::answerError(response, 400);
        if (call.method() != QLatin1String("GetUserInfoAndWorkByUserName"))
            return SoapEnvelope::fault(response, call.version(), QStringLiteral("unknown method ") + call.method());
        const QString userName = call.param(QStringLiteral("userName"));
        const QString secret = call.param(QStringLiteral("password"));
        QJsonObject user;
        // A secret that is a live ticket of exactly this user is accepted without hashing. A
        // ticket of another user falls through to the password check.
        if (!userName.isEmpty() && m_accounts.userOfTicket(secret) == userName) {
            user = m_accounts.userRecord(userName);
        } else if (!userName.isEmpty() && !secret.isEmpty()) {
            QString ticket;
            int retryAfter = 0;
            // The password path goes through signIn, so it is throttled and counted like a login.
            // The ticket it issues is dropped at once, so a SOAP lookup leaves no session behind.
            if (m_accounts.signIn(userName, secret, &ticket, &user, &retryAfter) == AccountStore::SignedIn)
                m_accounts.signOut(ticket);
        }
        // An empty user yields an empty answer element rather than a fault, so a wrong secret, a
        // throttled name and an unknown user all answer alike.
        SoapEnvelope::answer(response, call.version(), call.method(), userInfoXml(user));
    });
}
