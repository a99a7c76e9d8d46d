#pragma once

#include <QString>

// Puts a package's content in place as one folder: unpacked into a hidden
// staging folder beside the target, then renamed to the target's name only
// when complete, so no half-written folder ever carries the final name. A
// folder already there is replaced only once the new one is whole.
namespace ORBStagedInstall {

bool install(const QString &packagePath, const QString &targetFolder, QString *error);

} // namespace ORBStagedInstall
