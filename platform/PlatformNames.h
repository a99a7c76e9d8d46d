#pragma once

#include <QString>

// The maker's programs name each other by their Windows file names
// ("Tiplark.exe", "Corvane.dll"). This maps such a name to the file that
// stands for it here: the stem is kept, ".exe" is dropped and "X.dll" becomes
// "libX.so". Any folder part of the name is kept as it is.
namespace PlatformNames {

QString fileName(const QString &specifiedName);

} // namespace PlatformNames
