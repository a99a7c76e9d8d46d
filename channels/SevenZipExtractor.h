#pragma once

#include <QString>

// Unpacks 7z packages with libarchive, by the same rules as the zip library:
// entry names that would leave the folder or pass through a symbolic link
// are refused, a link entry becomes a plain file holding its target text,
// and files keep their permission bits under the umask (never set-id bits;
// the owner always keeps read and write).
namespace SevenZipExtractor {

bool extractAll(const QString &archivePath, const QString &folder, QString *error);

} // namespace SevenZipExtractor
