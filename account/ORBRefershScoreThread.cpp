/*
 * On its worker thread, asks the account web service for the user's record by SOAP 1.2 and merges
 * the answer with the single-sign-on JSON. fill does the merge and can also be called on its own.
 * The merged record always goes out through sigGetScoreEnd, even when the request is skipped or
 * fails.
 */
#include "ORBRefershScoreThread.h"

#include "core/ORBServiceHosts.h"
#include "network/CWebService.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString userNameOf(const QString &ssoUserData)
{
    // Malformed JSON or a missing key gives an empty name.
    return QJsonDocument::fromJson(ssoUserData.toUtf8()).object().value(QLatin1String("UserName")).toString();
}

} // namespace

ORBRefershScoreThread::ORBRefershScoreThread(const QString &ssoUserData, const QString &ticket, QObject *parent)
    : ORBThread(parent), m_ssoUserData(ssoUserData), m_ticket(ticket)
{
    // Registering the type lets USER_INFO travel through queued connections from the worker
    // thread.
    qRegisterMetaType<USER_INFO>();
}

USER_INFO ORBRefershScoreThread::fill(const QString &ssoUserData, const QHash<QString, QString> &serviceAnswer)
{
    USER_INFO record;
    const QJsonDocument document = QJsonDocument::fromJson(ssoUserData.toUtf8());
    const QJsonObject sso = document.object();
    if (document.isObject()) {
        record.set(QStringLiteral("UserName"), sso.value(QLatin1String("UserName")).toString());
        for (const QString &field : USER_INFO::singleSignOnFields())
            record.set(field, sso.value(field).toVariant().toString());
        // Keeps the second underscore-separated part, so "a_b_c" becomes "b"; a value with no
        // underscore stays as it is.
        const QStringList iconParts = record.value(QStringLiteral("CacheIconUrl")).split(QLatin1Char('_'));
        if (iconParts.size() >= 2)
            record.set(QStringLiteral("CacheIconUrl"), iconParts.at(1));
    }
    // Non-empty service values overwrite the sign-on ones, and empty ones leave them in place.
    for (const QString &field : USER_INFO::serviceFields()) {
        const QString value = serviceAnswer.value(field);
        if (!value.isEmpty())
            record.set(field, value);
    }
    const QString points = serviceAnswer.value(QStringLiteral("Point"));
    // A missing or zero point count from the service falls back to the sign-on points, and today's
    // points come from there too. When the JSON is not an object, both become empty.
    if (points.isEmpty() || points == QLatin1String("0")) {
        record.set(QStringLiteral("Point"), sso.value(QLatin1String("Point")).toVariant().toString());
        record.set(QStringLiteral("TodayPoint"), sso.value(QLatin1String("TodayPoint")).toVariant().toString());
    }
    return record;
}

void ORBRefershScoreThread::threadRun()
{
    const QString userName = userNameOf(m_ssoUserData);
    QHash<QString, QString> answer;
    CWebService service;
    // With no user name, no request is made and the record comes from the sign-on data alone.
    if (!userName.isEmpty()
        && service.SetUrl(ORBServiceHosts::url(ORBServiceHosts::AccountApi,
                                               QStringLiteral("/service.asmx/GetUserInfoAndWorkByUserName")))
        && service.SetRequestType(CWebService::RequestSoap12)) {
        service.AddParam(QStringLiteral("userName"), userName);
        service.AddParam(QStringLiteral("loginUserName"), userName);
        service.AddParam(QStringLiteral("password"), m_ticket);
        // Only a fully parsed answer fills the hash; if any step fails, it stays empty.
        if (service.SendRequest() && service.WaitResponse() && service.ParseXmlResult()) {
            for (const QString &field : USER_INFO::serviceFields())
                answer.insert(field, service.GetValue(field));
        }
    }
    // Emitted from the worker thread, so receivers in other threads get it queued.
    emit sigGetScoreEnd(fill(m_ssoUserData, answer));
}
