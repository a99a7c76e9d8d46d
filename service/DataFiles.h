#pragma once

#include <QJsonDocument>
#include <QString>

// The operators' side of the data folder's JSON files: read, change, and
// write back whole (temporary file, then rename), so the running service
// reads either the old or the new file, never a half-written one.
class DataFiles
{
public:
    explicit DataFiles(const QString &root);

    QString path(const QString &relativePath) const;
    QJsonDocument read(const QString &relativePath) const;
    bool write(const QString &relativePath, const QJsonDocument &document, QString *error) const;
    // MD5 of a file as hex text; empty when it cannot be read.
    QString md5Of(const QString &relativePath) const;
    // Copies a folder's files (links followed, permission bits kept).
    static bool copyTree(const QString &from, const QString &to, QString *error);

private:
    QString m_root;
};
