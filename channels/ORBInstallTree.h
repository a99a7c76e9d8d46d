#pragma once

#include <QString>

// The rules of the install tree: install root, "Channels/<name>/<version>/",
// "Apps/<name>/<version>/". Channel lists, update answers and folders found
// on disk all come from outside, so every path built from them is checked
// here before anything is written or deleted.
namespace ORBInstallTree {

// A folder name of the version pattern "^\d+.\d+.\d+.\d+$", where the dots
// match any character, as the maker's programs have always matched them.
bool isVersionFolderName(const QString &name);
// A strict dotted version, four numbers and three dots: the only form a new
// version folder is created under.
bool isDottedVersion(const QString &version);
// A relative path ("/" or "\" separated) that stays below the folder it is
// joined to: not empty, not absolute, no drive letter, no "." or ".." part.
bool isContainedRelativePath(const QString &path);
// True when path, with every symbolic link on the way resolved, lies
// strictly inside root. A part of path that does not exist yet is judged by
// the part above it that does.
bool isInside(const QString &root, const QString &path);

// Three levels above the application folder.
QString installRoot(const QString &applicationFolder);
// True when applicationFolder is a version folder of the workbench's own
// channel, "<root>/Channels/ORBHomePage/<version>": only then is there an
// install tree to tidy. A build folder or a checkout is not one.
bool isInstalledApplicationFolder(const QString &applicationFolder);

} // namespace ORBInstallTree
