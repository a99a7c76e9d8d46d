#pragma once

#include <QString>

// What the installer asks of the workbench ("ORB -install" / "-uninstall"):
// the Recycle Bin's "recover deleted projects" verb in the classes hive, the
// file loader's registration repair, and a record of the machine's network
// addresses. Shell extensions of other systems have nothing to register here.
namespace ORBInstaller {

void install(const QString &applicationFolder);
void uninstall();

// "AA-BB-CC-DD-EE-FF;" for every network adapter with a hardware address.
QString macAddresses();

inline const QString RecycleBinShellKey =
    QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shell");

} // namespace ORBInstaller
