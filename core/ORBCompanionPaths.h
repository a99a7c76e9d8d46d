#pragma once

#include <QString>

// Where the companion programs and libraries are looked for.
namespace ORBCompanionPaths {

// base + "/" + the subfolder with the highest dotted version + "/" + fileName;
// the text "0.0.0.0" when base holds no subfolder, so that a following
// existence test fails.
QString NewestVersionFolder(const QString &base, const QString &fileName);

} // namespace ORBCompanionPaths
