/*
 * Installs the platform crash handler with settings derived from where the executable lives.
 * versionName takes the name of the executable's folder as the version, and writesFullDumps
 * decides the dump kind from that version. install combines them: dumps go to a "Dump" folder
 * beside the executable, their names start with the host name and the version, and the crash
 * reporter from the same folder is given the product's display name and the executable's path.
 */
#include "CrashFilter.h"

#include "ORBCompanionNames.h"
#include "ORBProduct.h"
#include "platform/CrashHandler.h"
#include "platform/PlatformNames.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QStringList>

namespace CrashFilter {

QString versionName(const QString &executablePath)
{
    // Takes the folder's own name, not its path: "/opt/orb/3.1.2/orb" gives the absolute path
    // "/opt/orb/3.1.2" and then "3.1.2".
    const QString folder = QFileInfo(QFileInfo(executablePath).absolutePath()).fileName();
    // An executable directly in the root folder gives an empty folder name, hence "0".
    return folder.isEmpty() ? QStringLiteral("0") : folder;
}

bool writesFullDumps(const QString &versionName)
{
    const QStringList parts = versionName.split(QLatin1Char('.'));
    // "5.0.3" splits into three parts with "0" second and gives true; "5.0" has only two parts and
    // "0" has one, so both give false.
    return parts.size() > 2 && parts.at(1) == QLatin1String("0");
}

void install(const QString &executablePath)
{
    const QString folder = QFileInfo(executablePath).absolutePath();
    const QString version = versionName(executablePath);

    CrashHandler::Settings settings;
    settings.dumpFolder = folder + QStringLiteral("/Dump");
    settings.namePrefix = QStringLiteral("CN_") + QHostInfo::localHostName() + QStringLiteral("_ORB_") + version
                          + QLatin1Char('_');
    settings.fullDump = writesFullDumps(version);
    // The reporter is looked for in the executable's own folder, and the "/exename:" argument
    // names the executable in that same folder.
    settings.reporter = folder + QLatin1Char('/') + PlatformNames::fileName(ORBCompanion::CrashReporterProgram);
    settings.reporterArguments = QStringList{
        QString(QStringLiteral("/title:") + ORBProduct::DisplayName),
        QString(QStringLiteral("/exename:") + folder + QLatin1Char('/') + PlatformNames::fileName(ORBProduct::ExecutableName))};
    CrashHandler::install(settings);
}

} // namespace CrashFilter
