#pragma once

#include <QString>

// Writes one file so that it appears complete or not at all: the bytes go to
// a temporary file, which replaces the target only on commit(). The
// temporary file lives beside the target or in a staging folder of the same
// file system; a writer destroyed before commit() removes it.
// Unlike QSaveFile it does not force the data to disk, which would make
// unpacking thousands of small files many times slower.
class AtomicFileWriter
{
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file in folder, named after fileName. The file
    // gets the read, write and execute bits given (0: those of any new
    // file), always under the umask.
    bool open(const QString &folder, const QString &fileName, int permissions = 0);
    bool write(const char *data, qint64 size);
    // Closes the temporary file; it waits for commit() without holding a
    // descriptor.
    bool close();
    bool commit(const QString &targetPath);

private:
    void discard();

    QByteArray m_temporaryPath;
    int m_fd = -1;
};
