#pragma once

#include <QString>

// The workbench's crash handling: a dump under "Dump" beside the executable,
// named "CN_<computer>_ORB_<version>_<YYYY-MM-DD hh-mm-ss>.dmp", then the
// crash reporter with the dump. The version is the name of the executable's
// folder (the workbench lives in a version folder of its channel).
namespace CrashFilter {

void install(const QString &executablePath);

// "0" for an executable whose folder has no name.
QString versionName(const QString &executablePath);
// Builds whose second version number is 0 write full dumps and start no
// reporter: they are examined where they crashed.
bool writesFullDumps(const QString &versionName);

} // namespace CrashFilter
