#pragma once

#include <QString>

// Where the files go that the workbench keeps beside its program
// ("SelfImationConfig/", "Config/", "log/"): in the application folder when
// the user may write there (a per-user install), otherwise under the same
// relative path in "$XDG_DATA_HOME/ORB/app/", where readers look first.
namespace ORBAppFiles {

// applicationFolder + relative, or its stand-in in the user's data folder.
QString writablePath(const QString &applicationFolder, const QString &relative);
// The copy a reader should use: the stand-in when it exists, else the file
// in the application folder.
QString readablePath(const QString &applicationFolder, const QString &relative);
// The per-user application-data folder of the workbench, with a trailing
// "/": "$XDG_DATA_HOME/ORB/".
QString userDataFolder();

} // namespace ORBAppFiles
