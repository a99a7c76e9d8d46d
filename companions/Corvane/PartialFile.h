#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The file a task writes: "<target>.cvpart" beside the target, renamed to the
// target only when complete, and "<target>.cvmeta" with the server's
// validator (a strong ETag or the Last-Modified date) of the copy being
// fetched. A later task for the same target continues the partial file,
// sending the validator with If-Range so that a changed file on the server
// comes whole again instead of being spliced onto the old bytes.
class PartialFile
{
public:
    explicit PartialFile(const QString &target);

    QString partPath() const { return m_target + QStringLiteral(".cvpart"); }
    QString metaPath() const { return m_target + QStringLiteral(".cvmeta"); }

    // Where a resumed transfer starts, and the validator to send with it;
    // 0 and empty when there is nothing to continue.
    qint64 resumeOffset() const { return m_resumeOffset; }
    QByteArray validator() const { return m_validator; }

    // Opens for the body that is about to arrive: appending after
    // resumeOffset(), or from the start, remembering the new validator (an
    // empty one makes the partial file unresumable).
    bool beginAppend();
    bool beginFresh(const QByteArray &validator);
    bool isOpen() const { return m_file.isOpen(); }
    bool write(const char *data, qint64 size);
    qint64 size() const { return m_file.size(); }

    // Closes the complete file and renames it to the target.
    bool commit();
    // Closes, keeping the partial file for a later task.
    void close();
    // Closes and removes the partial file and its validator.
    void discard();

private:
    QString m_target;
    QFile m_file;
    qint64 m_resumeOffset = 0;
    QByteArray m_validator;
};
