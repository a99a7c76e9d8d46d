/*
 * Carries out the installer's two requests. install writes the Recycle Bin verb, starts the file
 * loader's registration repair and records the adapter addresses that macAddresses builds.
 * uninstall removes the verb's whole "fileguard" subkey again.
 */
#include "ORBInstaller.h"

#include "ORBCompanionNames.h"
#include "ORBCompanions.h"
#include "ORBDebugUtils.h"
#include "ORBInstallPaths.h"
#include "ORBProcessUtils.h"
#include "ORBUserDataLogUtils.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QFileInfo>
#include <QNetworkInterface>

namespace ORBInstaller {

void install(const QString &applicationFolder)
{
    RegistrySettings shell(RecycleBinShellKey);
    shell.setValue(QStringLiteral("fileguard/Default"), QStringLiteral("误删找回Tarvik工程"));
    const QString loader = ORBInstallPaths::installFolder() + QLatin1Char('/')
                           + PlatformNames::fileName(ORBCompanion::LoaderProgram);
    // The loader path is wrapped in quotes so that an install folder containing spaces stays one
    // program path, and the page switch follows it.
    shell.setValue(QStringLiteral("fileguard/command/Default"),
                   QString(QLatin1Char('"') + loader + QStringLiteral("\" -ShowVaultryDeletedPage")));
    // Status is checked once, after both writes, so a failure of either only leaves a trace line
    // and install carries on with the next steps.
    if (shell.status() != QSettings::NoError)
        ORBDebugUtils::traceLog(QStringLiteral("orb install: the Recycle Bin verb could not be written"));

    const QString fileLoader = ORBCompanions::fileLoaderPath(applicationFolder);
    // A missing or non-executable loader is skipped without a record, and the started repair
    // process is never waited for.
    if (QFileInfo(fileLoader).isExecutable())
        StartDetached(fileLoader, {QStringLiteral("-RepairReg")});

    const QString addresses = macAddresses();
    ORBDebugUtils::traceLog(QStringLiteral("mac add") + addresses);
    // When no adapter qualifies, the string is empty and no usage record is made.
    if (!addresses.isEmpty())
        ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("MacAddress"), addresses);
}

void uninstall()
{
    RegistrySettings shell(RecycleBinShellKey);
    // Removing "fileguard" takes its "command" subkey with it.
    if (shell.status() == QSettings::NoError)
        shell.remove(QStringLiteral("fileguard"));
}

QString macAddresses()
{
    QString addresses;
    for (const QNetworkInterface &adapter : QNetworkInterface::allInterfaces()) {
        const QString address = adapter.hardwareAddress();
        // Loopback adapters, adapters with no hardware address and all-zero addresses add nothing.
        if (adapter.flags().testFlag(QNetworkInterface::IsLoopBack) || address.isEmpty()
            || address == QLatin1String("00:00:00:00:00:00"))
            continue;
        // For example, "aa:bb:cc:dd:ee:ff" becomes "AA-BB-CC-DD-EE-FF;", and every entry, the last
        // included, ends with a semicolon.
        addresses += address.toUpper().replace(QLatin1Char(':'), QLatin1Char('-')) + QLatin1Char(';');
    }
    return addresses;
}

} // namespace ORBInstaller
