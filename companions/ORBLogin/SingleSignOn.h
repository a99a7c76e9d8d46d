#pragma once

#include "ORBLoginApi.h"

#include <QJsonObject>

// The single-sign-on object: the signed-in user and the redirect through the
// service site's "u/go.html". The ticket is never put into an address: the
// browser would keep it in its history.
class SingleSignOn : public ISSOIntf
{
public:
    bool isSignedIn() const override { return !m_ticket.isEmpty(); }
    QString userData() const override;
    QString ticket() const override { return m_ticket; }
    QString signUrl(const QString &target) const override;

    void setSignedIn(const QString &ticket, const QJsonObject &user);
    void setSignedOut();

private:
    QString m_ticket;
    QJsonObject m_user;
};
