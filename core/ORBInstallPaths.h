#pragma once

#include <QString>

// Where the workbench and its companions are installed.
namespace ORBInstallPaths {

// The value "Path" of the workbench's root key; empty when not installed.
QString installFolder();
// install folder + "/Core/" + the installed "Version" + "/Service/", the home
// of the shell extensions.
QString serviceFolder();
// Three levels above the application folder: the workbench itself lives in a
// version folder of its own channel, so this folder holds "Channels" and "Apps".
QString installRoot(const QString &applicationFolder);

} // namespace ORBInstallPaths
