/*
 * Derives the workbench's folders: two from the Root key's Path and Version values, and one from
 * the application folder alone. For example, installRoot("/opt/w/Channels/Main/1.2") cleans to
 * "/opt/w".
 */
#include "ORBInstallPaths.h"

#include "ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

#include <QDir>

namespace ORBInstallPaths {

QString installFolder()
{
    return RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::PathValue).toString();
}

QString serviceFolder()
{
    const RegistrySettings root(ORBRegistryRoots::Root);
    return root.value(ORBRegistryRoots::PathValue).toString()
           + QStringLiteral("/Core/%1/Service/").arg(root.value(ORBRegistryRoots::VersionValue).toString());
}

QString installRoot(const QString &applicationFolder)
{
    return QDir::cleanPath(applicationFolder + QStringLiteral("/../../.."));
}

} // namespace ORBInstallPaths
