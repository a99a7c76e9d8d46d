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

} // namespace PlatformNames
