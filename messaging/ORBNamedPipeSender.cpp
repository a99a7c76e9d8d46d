#include "ORBNamedPipeSender.h"

#include "ORBNamedPipe.h"

#include <QThread>

ORBNamedPipeSender::ORBNamedPipeSender(QObject *parent) : QObject(parent) {}

bool ORBNamedPipeSender::send(int number, const QString &text)
{
    if (m_pipeName.isEmpty())
        return false;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        ORBNamedPipe pipe;
        if (pipe.openClient(m_pipeName))
            return pipe.writeNumber(number) && pipe.writeText(text);
        QThread::msleep(RetryDelayMs);
    }
    return false;
}
