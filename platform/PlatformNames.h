#pragma once

#include <QString>

// Programs and libraries are named as on the maker's other systems
// ("Tiplark.exe", "Corvane.dll"); on this system the same file is "Tiplark"
// and "libCorvane.so". Every file lookup and process search goes through this
// mapping, so the names in the code stay the ones other programs know.
namespace PlatformNames {

// Drops a trailing ".exe" and turns "X.dll" into "libX.so" (both suffixes in
// any case), keeping the stem's case and any leading folder; other names are
// given back unchanged.
QString fileName(const QString &specifiedName);
// A file path as the maker's programs write it ("..\\Update\\ORBUpdate.exe"):
// "\\" becomes "/" and the file name is mapped as above.
QString filePath(const QString &specifiedPath);
// The name under which the maker's programs see a running executable: the
// file name with ".exe" added ("ORBStart" is "ORBStart.exe"), so that a
// search for "ORB.exe" tells the workbench from the desk starter.
QString imageName(const QString &executableFileName);

} // namespace PlatformNames
