#pragma once

#include <QString>

// Folders that hold one user's state (registry hives, runtime sockets and
// locks) must be reachable by that user alone. This creates such a folder
// with mode 0700 and refuses one that another user owns. One that others may
// enter is closed, or refused where what others could have planted in it
// while it was open must not be trusted.
namespace PrivateDirectory {

enum class WhenOpen { Close, Refuse };

bool ensure(const QString &path, QString *errorString = nullptr, WhenOpen whenOpen = WhenOpen::Close);

} // namespace PrivateDirectory
