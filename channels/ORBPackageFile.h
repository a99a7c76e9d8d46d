#pragma once

#include <QString>

// A downloaded package: a zip or a 7z archive, whatever its name says.
namespace ORBPackageFile {

enum Format { Unknown, Zip, SevenZip };

// Decided by the file's content: the 7z signature, else an archive the zip
// library loads.
Format formatOf(const QString &path);
// Unpacks the package into folder with the extractor its content asks for.
bool extract(const QString &path, const QString &folder, QString *error);
// True when md5 (hex, any case) is empty or is the file's MD5.
bool md5Matches(const QString &path, const QString &md5);

} // namespace ORBPackageFile
