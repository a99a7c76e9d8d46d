#include "ORBCompanionPaths.h"

#include "ORBVersion.h"

#include <QDir>

namespace ORBCompanionPaths {

QString NewestVersionFolder(const QString &base, const QString &fileName)
{
    const QStringList folders = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (folders.isEmpty())
        return QStringLiteral("0.0.0.0");
    QString newest = folders.first();
    for (const QString &folder : folders) {
        if (ORBVersion::compare(folder, newest) > 0)
            newest = folder;
    }
    return base + QLatin1Char('/') + newest + QLatin1Char('/') + fileName;
}

} // namespace ORBCompanionPaths
