#pragma once

#include <QString>

// Where the companion programs and libraries are looked for.
namespace ORBCompanionPaths {

// base + "/" + the subfolder with the highest dotted version + "/" + fileName;
// the text "0.0.0.0" when base holds no subfolder, so that a following
// existence test fails.
QString NewestVersionFolder(const QString &base, const QString &fileName);

// The same among the subfolders that hold an executable fileName: a version
// folder left without its program (a package that did not carry it) never
// hides the newest one that can run. Empty when none holds it.
QString NewestRunnableVersion(const QString &base, const QString &fileName);

} // namespace ORBCompanionPaths
