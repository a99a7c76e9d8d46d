#include "ORBThreadExecutor.h"

ORBThreadExecutor::ORBThreadExecutor(QObject *parent) : QObject(parent) {}

void ORBThreadExecutor::slotThreadExecute()
{
    try {
        execute();
    } catch (...) {
        // Dropped: the job's owner learns of it by the job's own signals.
    }
}
