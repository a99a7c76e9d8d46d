/*
 * Runs execute() inside FaultGuard::run and ignores whether it finished cleanly.
 */
#include "ORBThreadExecutor.h"

#include "platform/FaultGuard.h"

ORBThreadExecutor::ORBThreadExecutor(QObject *parent) : QObject(parent) {}

void ORBThreadExecutor::slotThreadExecute()
{
    FaultGuard::run([this] { execute(); });
}
