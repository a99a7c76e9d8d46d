#pragma once

#include <QByteArray>
#include <QString>

// One-call helpers over CTVKZipFile for the rest of the workbench: each
// catches the library's TVKException, logs it and gives false.
namespace TVKZipUtils {

// True when the file loads as a zip archive.
bool isZipFile(const QString &archivePath);
bool extractAll(const QString &archivePath, const QString &folder, const QByteArray &password = QByteArray());
bool readEntry(const QString &archivePath, const QString &entryName, QByteArray *data,
               const QByteArray &password = QByteArray());

} // namespace TVKZipUtils
