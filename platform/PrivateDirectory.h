#pragma once

#include <QString>

// Folders that hold one user's state (registry hives, runtime sockets and
// locks) must be reachable by that user alone. This creates such a folder
// with mode 0700 and refuses one that another user owns or others may enter.
namespace PrivateDirectory {

bool ensure(const QString &path, QString *errorString = nullptr);

} // namespace PrivateDirectory
