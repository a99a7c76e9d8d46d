#pragma once

#include <QString>

// JSON member names are ASCII literals; QString keys without casts from
// char pointers, which the build forbids.
inline QString key(const char *name)
{
    return QString::fromLatin1(name);
}
