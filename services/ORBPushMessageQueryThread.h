#pragma once

#include "core/ORBThread.h"

// Asks the client web service for push messages newer than the ones known
// for the user's province and for the whole country, and posts each one
// (at most ORBQueryLimits::MaxNoticesPerQuery) as message 122. The highest
// ids posted are kept ("AllMaxID", "MaxID_<province>"), so a message shows
// once, not at every start.
class ORBPushMessageQueryThread : public ORBThread
{
    Q_OBJECT
public:
    static inline const QString Method = QStringLiteral("MS_IF_GetDataInfoVersion");

    using ORBThread::ORBThread;

protected:
    void threadRun() override;
};
