#pragma once

#include <QObject>

// A job run whenever slotThreadExecute() is invoked, typically after the
// object was moved to a thread or from a queued signal. A job that throws or
// faults ends that one call; nothing else is done about it.
class ORBThreadExecutor : public QObject
{
    Q_OBJECT
public:
    explicit ORBThreadExecutor(QObject *parent = nullptr);

public slots:
    void slotThreadExecute();

protected:
    virtual void execute() = 0;
};
