#pragma once

#include <QString>

// Packs a folder into a channel, tool or skin package: a zip archive or a
// 7z archive, entries relative to the folder, files keeping their
// permission bits (programs stay executable), symbolic links packed as the
// files they name. Written beside the target and renamed into place, so a
// running service never serves half a package.
class PackageBuilder
{
public:
    enum Format { Zip, SevenZip };

    static bool formatFromName(const QString &name, Format *format);
    static bool build(const QString &sourceFolder, const QString &packagePath, Format format, QString *error);
};
