#pragma once

#include "core/ORBThread.h"

// Asks the training service for the classes of the user's province and
// city and posts them, at most five, as one message 120.
class ORBTrainMsgQueryThread : public ORBThread
{
    Q_OBJECT
public:
    static inline const QString Path = QStringLiteral("/TrainInfo/GetPXClass.asp");

    using ORBThread::ORBThread;

protected:
    void threadRun() override;
};
