#pragma once

#include <QString>

// Where the workbench finds its companion programs, and how it starts them.
// A companion that is missing is skipped without a word.
namespace ORBCompanions {

// install root + "/Channels/Pakmon/" + its installed version + "/Pakmon".
QString softwareManagerPath(const QString &applicationFolder);
// The file loader of the newest installed version under "Apps/Dorvel".
QString fileLoaderPath(const QString &applicationFolder);

// Starts the software manager with the parameter text unchanged; false when
// it is not installed.
bool StartPakmon(const QString &applicationFolder, const QString &parameter);

} // namespace ORBCompanions
