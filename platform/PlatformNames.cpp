/*
 * Maps program and library names as other systems write them to the names of the files here, by
 * suffix, and adds ".exe" back for names that running processes are compared against.
 */
#include "PlatformNames.h"

namespace PlatformNames {

QString fileName(const QString &specifiedName)
{
    // The folder ends after the last "/" or "\", whichever comes later; with neither, -1 + 1 gives
    // 0 and the folder is empty.
    const int folderEnd = qMax(specifiedName.lastIndexOf(QLatin1Char('/')), specifiedName.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString folder = specifiedName.left(folderEnd);
    const QString name = specifiedName.mid(folderEnd);
    const QLatin1String exe(".exe");
    const QLatin1String dll(".dll");
    // A name must be longer than its suffix, so a bare ".exe" or ".dll" comes back unchanged. For
    // example, "lib/Corvane.DLL" becomes "lib/libCorvane.so".
    if (name.size() > exe.size() && name.endsWith(exe, Qt::CaseInsensitive))
        return folder + name.chopped(exe.size());
    if (name.size() > dll.size() && name.endsWith(dll, Qt::CaseInsensitive))
        return folder + QLatin1String("lib") + name.chopped(dll.size()) + QLatin1String(".so");
    return specifiedName;
}

QString filePath(const QString &specifiedPath)
{
    // The copy is needed because replace changes the string in place, and the argument is const.
    return fileName(QString(specifiedPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString imageName(const QString &executableFileName)
{
    return executableFileName + QLatin1String(".exe");
}

} // namespace PlatformNames
