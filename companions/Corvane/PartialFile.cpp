/*
 * Keeps a download's bytes in a part file and, in a small meta file, the server validator those
 * bytes belong to. The constructor reads both to offer a resume offset. beginAppend or beginFresh
 * opens the part file for an attempt and write adds bytes. commit renames the part file over the
 * target, while discard removes both files.
 */
#include "PartialFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {
constexpr qint64 MaxValidatorBytes = 1024;
}

PartialFile::PartialFile(const QString &target) : m_target(target), m_file(partPath())
{
    QFile meta(metaPath());
    if (!meta.open(QIODevice::ReadOnly))
        return;
    // Reads at most 1 KiB of the meta file.
    const QByteArray validator = meta.read(MaxValidatorBytes).trimmed();
    const qint64 size = QFileInfo(partPath()).size();
    // Without both a validator and bytes to continue, the offset stays 0 and the download starts
    // whole.
    if (!validator.isEmpty() && size > 0) {
        m_validator = validator;
        m_resumeOffset = size;
    }
}

bool PartialFile::beginAppend()
{
    // Append mode writes after the existing bytes; the check below first trims anything beyond the
    // agreed offset.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // Bytes past the offset the server agreed to continue from would be
    // spliced into the middle of the file.
    return m_file.size() == m_resumeOffset || m_file.resize(m_resumeOffset);
}

bool PartialFile::beginFresh(const QByteArray &validator)
{
    if (!QDir().mkpath(QFileInfo(m_target).absolutePath()))
        return false;
    // The old validator is removed before truncating, so a failure in between never leaves a
    // validator paired with different bytes.
    QFile::remove(metaPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    m_resumeOffset = 0;
    m_validator = validator;
    // Without a validator nothing is stored, and a later task cannot continue this file.
    if (validator.isEmpty())
        return true;
    QFile meta(metaPath());
    return meta.open(QIODevice::WriteOnly | QIODevice::Truncate) && meta.write(validator + '\n') > 0;
}

bool PartialFile::write(const char *data, qint64 size)
{
    return m_file.write(data, size) == size;
}

bool PartialFile::commit()
{
    // A response with no body never opened the file; an empty part file is created so that commit
    // still produces the target.
    if (!m_file.isOpen() && !beginFresh(QByteArray()))
        return false;
    const bool flushed = m_file.flush();
    m_file.close();
    // After a failed flush, the part file and the meta file both stay in place.
    if (!flushed)
        return false;
    // The meta file goes before the rename, since the part file is about to stop existing.
    QFile::remove(metaPath());
    // rename(2) replaces an existing target in one step.
    return std::rename(QFile::encodeName(partPath()).constData(), QFile::encodeName(m_target).constData()) == 0;
}

void PartialFile::close()
{
    m_file.close();
}

void PartialFile::discard()
{
    m_file.close();
    // Both files go, so the next PartialFile finds no offset.
    QFile::remove(partPath());
    QFile::remove(metaPath());
    m_resumeOffset = 0;
    m_validator.clear();
}
