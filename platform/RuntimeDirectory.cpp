#include "RuntimeDirectory.h"

#include "PrivateDirectory.h"

#include <unistd.h>

namespace RuntimeDirectory {

QString path()
{
    const QString explicitFolder = qEnvironmentVariable("ORB_RUNTIME_DIR");
    if (!explicitFolder.isEmpty())
        return explicitFolder;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return xdg.isEmpty() ? QStringLiteral("/tmp/orb-%1").arg(::getuid()) : xdg + QStringLiteral("/orb");
}

QString ensure(const QString &subfolder, QString *errorString)
{
    const QString root = path();
    if (!PrivateDirectory::ensure(root, errorString))
        return QString();
    if (subfolder.isEmpty())
        return root;
    const QString folder = root + QLatin1Char('/') + subfolder;
    return PrivateDirectory::ensure(folder, errorString) ? folder : QString();
}

} // namespace RuntimeDirectory
