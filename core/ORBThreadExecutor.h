#pragma once

#include <QObject>

// An object whose one job runs when its slot is invoked, typically after it
// was moved to a worker thread. A failing job ends the call, not the process.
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
