/*
 * Identifies a downloaded package by its leading bytes or by the zip library, unpacks it with the
 * matching extractor and compares its MD5.
 */
#include "ORBPackageFile.h"

#include "SevenZipExtractor.h"
#include "archive/TVKZipUtils.h"

#include <QCryptographicHash>
#include <QFile>

namespace ORBPackageFile {

namespace {

const QByteArray kSevenZipSignature("7z\xBC\xAF\x27\x1C", 6);

} // namespace

Format formatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unknown;
    // A file shorter than the signature reads fewer bytes, so it is never taken for 7z.
    if (file.read(kSevenZipSignature.size()) == kSevenZipSignature)
        return SevenZip;
    // The handle is closed before the zip library opens the path itself.
    file.close();
    return TVKZipUtils::isZipFile(path) ? Zip : Unknown;
}

bool extract(const QString &path, const QString &folder, QString *error)
{
    switch (formatOf(path)) {
    case Zip:
        if (TVKZipUtils::extractAll(path, folder))
            return true;
        *error = QStringLiteral("the zip archive could not be extracted");
        return false;
    case SevenZip:
        return SevenZipExtractor::extractAll(path, folder, error);
    case Unknown:
        break;
    }
    *error = QStringLiteral("neither a zip nor a 7z archive");
    return false;
}

bool md5Matches(const QString &path, const QString &md5)
{
    // An empty md5 means no check, so the result is true even for a missing file.
    if (md5.isEmpty())
        return true;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    // The expected value is trimmed and lowered first: " ABC1" is compared as "abc1".
    return hash.result().toHex() == md5.trimmed().toLower().toLatin1();
}

} // namespace ORBPackageFile
