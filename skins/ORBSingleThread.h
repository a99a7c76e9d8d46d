#pragma once

#include "core/ORBThread.h"

// Asks the online catalogue for one skin's package address, by its serial.
class ORBSingleThread : public ORBThread
{
    Q_OBJECT
public:
    explicit ORBSingleThread(qint32 serial, QObject *parent = nullptr);

signals:
    void sigDoneGetSkinDownURL(QString strURL);

protected:
    void threadRun() override;

private:
    const qint32 m_serial;
};
