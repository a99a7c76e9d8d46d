/*
 * Reads and writes JSON files below one root folder, hashes files and copies folder trees. Writes
 * go through QSaveFile, so a reader sees either the old file or the whole new one.
 */
#include "DataFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

DataFiles::DataFiles(const QString &root)
    : m_root(root)
{
}

QString DataFiles::path(const QString &relativePath) const
{
    return m_root + QLatin1Char('/') + relativePath;
}

QJsonDocument DataFiles::read(const QString &relativePath) const
{
    QFile file(path(relativePath));
    // A missing file and invalid JSON both give a null document, and the caller cannot tell them
    // apart.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
}

bool DataFiles::write(const QString &relativePath, const QJsonDocument &document, QString *error) const
{
    const QString target = path(relativePath);
    // mkpath's result is not checked; a folder that cannot be made shows up as the open failing.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1").arg(target);
        return false;
    }
    return true;
}

QString DataFiles::md5Of(const QString &relativePath) const
{
    QFile file(path(relativePath));
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

bool DataFiles::copyTree(const QString &from, const QString &to, QString *error)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so the old target is removed first.
        QFile::remove(target);
        // The canonical path makes a symbolic link copy as the contents of its target.
        if (!QFile::copy(QFileInfo(source).canonicalFilePath(), target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(source, target);
            return false;
        }
        // Owner write is added so that a later copy or write can replace the file even when the
        // source was read-only.
        QFile::setPermissions(target, QFileInfo(source).permissions() | QFileDevice::WriteOwner);
    }
    return true;
}
