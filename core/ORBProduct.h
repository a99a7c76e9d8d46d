#pragma once

#include <QString>

// Names of the workbench that its windows and companions show or look for.
namespace ORBProduct {

inline const QString DisplayName = QStringLiteral("ORB工作台");
// The executable, as the maker's programs name it.
inline const QString ExecutableName = QStringLiteral("ORB.exe");

} // namespace ORBProduct
