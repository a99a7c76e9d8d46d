#pragma once

#include <QString>

// Four numbers separated by dots, as the maker numbers its releases. The
// service orders them number by number; a text that is not such a version
// is invalid.
class DottedVersion
{
public:
    static bool isValid(const QString &text);
    // -1, 0 or 1 as a is older than, equal to or newer than b.
    static int compare(const QString &a, const QString &b);
};
