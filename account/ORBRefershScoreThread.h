#pragma once

#include "ORBUserInfo.h"
#include "core/ORBThread.h"

// Fetches the signed-in user's account record, with points, from the account
// service's "GetUserInfoAndWorkByUserName", sending the user's ticket rather
// than a password. Its inputs are copied when it is made.
class ORBRefershScoreThread : public ORBThread
{
    Q_OBJECT
public:
    // ssoUserData: the single-sign-on object's user data (a JSON text).
    ORBRefershScoreThread(const QString &ssoUserData, const QString &ticket, QObject *parent = nullptr);

    // The record from the service's answer and the single-sign-on data.
    static USER_INFO fill(const QString &ssoUserData, const QHash<QString, QString> &serviceAnswer);

signals:
    void sigGetScoreEnd(USER_INFO userInfo);

protected:
    void threadRun() override;

private:
    const QString m_ssoUserData;
    const QString m_ticket;
};
