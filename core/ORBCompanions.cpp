/*
 * Builds the paths of the software manager and the file loader from the install root, and starts
 * the software manager. softwareManagerPath takes the version from the registry's Pakmon channel
 * key. fileLoaderPath takes the newest version folder under Apps/Dorvel. StartPakmon checks the
 * path before opening it.
 */
#include "ORBCompanions.h"

#include "ORBCompanionNames.h"
#include "ORBCompanionPaths.h"
#include "ORBInstallPaths.h"
#include "ORBProcessUtils.h"
#include "ORBRegistryRoots.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QFileInfo>

namespace ORBCompanions {

QString softwareManagerPath(const QString &applicationFolder)
{
    // The version comes from the registry, not from the folders on disk, so only the version
    // recorded there is started.
    const QString version = RegistrySettings(ORBRegistryRoots::Channels + QStringLiteral("\\Pakmon"))
                                .value(ORBRegistryRoots::VersionValue)
                                .toString();
    return ORBInstallPaths::installRoot(applicationFolder) + QStringLiteral("/Channels/Pakmon/") + version
           + QLatin1Char('/') + PlatformNames::fileName(ORBCompanion::SoftwareManagerProgram);
}

QString fileLoaderPath(const QString &applicationFolder)
{
    return ORBCompanionPaths::NewestVersionFolder(
        ORBInstallPaths::installRoot(applicationFolder) + QStringLiteral("/Apps/Dorvel"),
        PlatformNames::fileName(QStringLiteral("Dorvel.exe")));
}

bool StartPakmon(const QString &applicationFolder, const QString &parameter)
{
    const QString manager = softwareManagerPath(applicationFolder);
    // ShellOpen runs only when the file is executable, and its own result then decides the return.
    return QFileInfo(manager).isExecutable() && ShellOpen(manager, parameter);
}

} // namespace ORBCompanions
