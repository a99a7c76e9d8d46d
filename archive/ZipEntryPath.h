#pragma once

#include <QString>

// Turns an entry name into a path below an extraction folder, or refuses it
// with a TVKException: names that are absolute, carry a drive letter or a
// ".." segment would land outside the folder. "\" separates folders as "/"
// does. Folders are created on the way, and one that is a symbolic link
// is refused too, as writing through it could land anywhere.
class ZipEntryPath
{
public:
    // The cleaned relative path ("a/b.txt"; "a/" for a folder entry).
    static QString relativePath(const QString &entryName);
    // Creates the folders above the entry below root and gives the full path.
    static QString prepare(const QString &root, const QString &entryName);
};
