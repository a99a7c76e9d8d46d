/*
 * Holds the ticket and user record that LoginService sets and serves the record as compact JSON
 * only while a ticket is held. It also builds redirect addresses on the service site that carry
 * the target but not the ticket.
 */
#include "SingleSignOn.h"

#include "core/ORBServiceHosts.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

QString SingleSignOn::userData() const
{
    return isSignedIn() ? QString::fromUtf8(QJsonDocument(m_user).toJson(QJsonDocument::Compact)) : QString();
}

QString SingleSignOn::signUrl(const QString &target) const
{
    QUrl redirect(ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QStringLiteral("/u/go.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("go"), QString::fromUtf8(QUrl::toPercentEncoding(target)));
    redirect.setQuery(query);
    return redirect.toString(QUrl::FullyEncoded);
}

void SingleSignOn::setSignedIn(const QString &ticket, const QJsonObject &user)
{
    m_ticket = ticket;
    m_user = user;
}

void SingleSignOn::setSignedOut()
{
    m_ticket.clear();
    m_user = QJsonObject();
}
