#pragma once

#include "WindowFrame.h"

#include <QString>

struct SendResult
{
    enum Status { Delivered, NoWindow, TimedOut, Failed };

    Status status = Failed;
    // What the receiver gave; 0 unless delivered.
    qint64 result = 0;

    bool delivered() const { return status == Delivered; }
};

// The sending side of the window protocol. Keeps one idle connection per
// receiving process, as a connection costs more than a message; a connection
// that failed or timed out mid-exchange is never used again, so a late reply
// cannot be taken for the answer to a later message.
namespace WindowClient {

// Writes the frame and, for a Send or Query, waits for the reply, all within
// timeoutMs.
SendResult exchange(const QString &socketPath, const WindowFrame &frame, int timeoutMs);

} // namespace WindowClient
