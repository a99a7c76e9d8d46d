#pragma once

#include "core/ORBThread.h"

// Asks the client web service for the Q&A notices of a user and posts each
// one (at most ORBQueryLimits::MaxNoticesPerQuery) as message 121.
class ORBAQQueryThread : public ORBThread
{
    Q_OBJECT
public:
    static inline const QString Method = QStringLiteral("AQ_IF_GetDataInfo");

    ORBAQQueryThread(const QString &userString, QObject *parent = nullptr);

protected:
    void threadRun() override;

private:
    const QString m_userString;
};
