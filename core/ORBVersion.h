#pragma once

#include <QString>

// Dotted version texts such as "5.2.18.1207", ordered the way the maker's
// update services number their builds: by the first number, then by the last;
// the numbers in between take no part (5.2.18.1207 is newer than 5.3.0.1100).
namespace ORBVersion {

// 1 when a is newer than b, -1 when older, 0 when they count as equal. A part
// that is no number counts as 0.
int compare(const QString &a, const QString &b);

} // namespace ORBVersion
