#include "ORBNamedPipeSender.h"

#include <QDeadlineTimer>
#include <QThread>

ORBNamedPipeSender::ORBNamedPipeSender(QObject *parent) : QObject(parent) {}

bool ORBNamedPipeSender::send(int number, const QString &text)
{
    m_serverWasAbsent = false;
    if (m_pipeName.isEmpty())
        return false;
    const QDeadlineTimer budget(BudgetMs);
    bool absentEveryTime = true;
    for (int attempt = 0; attempt < Attempts && !budget.hasExpired(); ++attempt) {
        ORBNamedPipe pipe;
        const LocalPipe::ConnectResult opened = pipe.openClient(m_pipeName, budget);
        if (opened == LocalPipe::ConnectResult::Connected) {
            // A message that did not all go out is dropped whole by the
            // server, so another attempt cannot deliver it twice.
            if (pipe.writeNumber(number) && pipe.writeText(text))
                return true;
        }
        if (opened != LocalPipe::ConnectResult::Absent)
            absentEveryTime = false;
        QThread::msleep(ulong(qBound<qint64>(0, budget.remainingTime(), RetryDelayMs)));
    }
    m_serverWasAbsent = absentEveryTime;
    return false;
}
