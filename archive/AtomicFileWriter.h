#pragma once

#include <QString>

// Writes one file so that it appears complete or not at all: the bytes go to
// a temporary file beside the target, which replaces the target only on
// commit(). A writer destroyed before commit() removes its temporary file.
// Unlike QSaveFile it does not force the data to disk, which would make
// unpacking thousands of small files many times slower.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString &targetPath);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    bool open();
    bool write(const char *data, qint64 size);
    bool commit();

private:
    void discard();

    QString m_targetPath;
    QByteArray m_temporaryPath;
    int m_fd = -1;
};
