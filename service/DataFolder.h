#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

// The folder the service answers from. Every file is opened relative to it
// and can never lie outside it: ".." and absolute names are refused, and a
// symbolic link is followed only while it stays inside the folder. Names
// whose segment starts with "." are the service's private state and are
// opened only through privatePath(), never for a request.
class DataFolder
{
public:
    explicit DataFolder(const QString &root);

    bool open(QString *error);
    QString root() const { return m_root; }

    // A relative name: segments separated by "/", none empty, ".", ".." or
    // holding a NUL or a backslash. Hidden segments are allowed only when
    // allowHidden is set.
    static bool isSafeRelativePath(const QByteArray &path, bool allowHidden = false);

    // Opens an existing file or folder for reading; invalid when the name is
    // unsafe, missing or leads outside the folder.
    UniqueFd openForReading(const QByteArray &relativePath, bool allowHidden = false) const;

    // Reads a small public file whole; false when it is missing or larger
    // than maxBytes.
    bool readFile(const QString &relativePath, QByteArray *content, qint64 maxBytes = 4 * 1024 * 1024) const;

    // Absolute path of a name inside the folder, for the service's own reads
    // and writes (the name comes from code, never from a request).
    QString filePath(const QString &relativePath) const;

private:
    QString m_root;
    UniqueFd m_rootFd;
};
