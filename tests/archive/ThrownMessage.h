#pragma once

#include "archive/TVKException.h"

#include <QString>

#include <functional>

// The message of the TVKException the work throws, or an empty text.
inline QString messageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const TVKException &e) {
        return e.message();
    }
    return QString();
}
