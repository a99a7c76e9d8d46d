/*
 * Talks to the account service in JSON. Each call builds a request with a time-out, and watch()
 * turns the finished reply into one Result for the caller's callback. resultOf checks the HTTP
 * status before the body, so throttling and wrong credentials are told apart from an unreachable
 * service or a malformed answer.
 */
#include "AccountClient.h"

#include "ORBLoginApi.h"
#include "core/ORBServiceHosts.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

AccountClient::Result resultOf(QNetworkReply *reply, const QByteArray &body)
{
    AccountClient::Result result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // 401 and 429 are checked before the network error, since the reply reports an error for them
    // too while still carrying the status.
    if (status == 401) {
        result.failure = ORBLoginApi::WrongCredentials;
        return result;
    }
    if (status == 429) {
        result.failure = ORBLoginApi::TooManyAttempts;
        // Only a whole number of seconds is read; a Retry-After date gives 0.
        result.retryAfterSeconds = reply->rawHeader("Retry-After").toInt();
        return result;
    }
    // A status of 0 together with an error means no HTTP answer arrived, as after a time-out or a
    // failed connection.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        result.failure = ORBLoginApi::ServiceUnreachable;
        return result;
    }
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // Any other status, a body that is not a JSON object, or a false result ends as BadAnswer;
    // missing fields in a good answer come out empty or 0.
    if (status != 200 || !answer.value(QLatin1String("result")).toBool()) {
        result.failure = ORBLoginApi::BadAnswer;
        return result;
    }
    result.ticket = answer.value(QLatin1String("tgt")).toString();
    result.expiresInSeconds = answer.value(QLatin1String("expires_in")).toInt();
    result.user = answer.value(QLatin1String("user")).toObject();
    return result;
}

} // namespace

// Since redirects are not followed, a 3xx answer reaches resultOf and ends as BadAnswer.
AccountClient::AccountClient(QObject *parent) : QObject(parent)
{
    // The service is the maker's own; a redirect elsewhere would carry the
    // password away.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void AccountClient::signIn(const QString &userName, const QString &password, Callback done)
{
    post(QStringLiteral("/api/account/v1/login"),
         {{QStringLiteral("username"), userName}, {QStringLiteral("password"), password}}, std::move(done));
}

void AccountClient::renew(const QString &ticket, Callback done)
{
    post(QStringLiteral("/api/account/v1/tgt/renew"), {{QStringLiteral("tgt"), ticket}}, std::move(done));
}

void AccountClient::signOut(const QString &ticket)
{
    // The outcome of signing out is not waited for.
    post(QStringLiteral("/api/account/v1/logout"), {{QStringLiteral("tgt"), ticket}}, [](const Result &) {});
}

void AccountClient::post(const QString &path, const QJsonObject &body, Callback done)
{
    QNetworkRequest request(QUrl(ORBServiceHosts::url(ORBServiceHosts::AccountApi, path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(TimeoutMs);
    watch(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)), std::move(done));
}

void AccountClient::fetchUser(const QString &ticket, Callback done)
{
    QNetworkRequest request(QUrl(ORBServiceHosts::url(ORBServiceHosts::AccountApi, QStringLiteral("/api/account/v1/user"))));
    request.setRawHeader("Authorization", "Bearer " + ticket.toUtf8());
    request.setTransferTimeout(TimeoutMs);
    watch(m_network.get(request), std::move(done));
}

void AccountClient::watch(QNetworkReply *reply, Callback done)
{
    // An answer larger than any account record ends the call.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // At most MaxAnswerBytes are read. deleteLater keeps the reply usable until control
        // returns to the event loop, so resultOf can still read its status and headers.
        const QByteArray answer = reply->read(MaxAnswerBytes);
        reply->deleteLater();
        done(resultOf(reply, answer));
    });
}
