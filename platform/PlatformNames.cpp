#include "PlatformNames.h"

namespace PlatformNames {

QString fileName(const QString &specifiedName)
{
    const int slash = qMax(specifiedName.lastIndexOf(QLatin1Char('/')),
                           specifiedName.lastIndexOf(QLatin1Char('\\')));
    const QString folder = specifiedName.left(slash + 1);
    const QString base = specifiedName.mid(slash + 1);

    if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return folder + base.chopped(4);
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return folder + QLatin1String("lib") + base.chopped(4) + QLatin1String(".so");
    return specifiedName;
}

} // namespace PlatformNames
