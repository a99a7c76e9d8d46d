/*
 * Maps the whole file read-only and walks its ELF section headers, checking bounds at each read.
 * In every SHT_NOTE section it looks for a note of type 1 whose owner is "ORB" with its zero. The
 * first such note wins, and its text up to the first zero byte is the version. Only little-endian
 * files are read, in either 32- or 64-bit layout. read() turns an empty result into kNone, and
 * isPresent() only tests for emptiness.
 */
#include "FileVersionRecord.h"

#include <QFile>
#include <QtEndian>

#include <elf.h>

namespace FileVersionRecord {

namespace {

const QString kNone = QStringLiteral("0.0.0.0");
constexpr quint32 kRecordType = 1;
const QByteArray kOwner("ORB", 4); // with its terminating zero

quint64 align4(quint64 value)
{
    // Rounds up to a multiple of 4, the padding of note names and descriptions: 5 becomes 8, and 8
    // stays 8.
    return (value + 3) & ~quint64(3);
}

// Every offset and size comes from the file, so each is checked against the
// file's size before it is used.
class ElfImage
{
public:
    ElfImage(const uchar *data, quint64 size) : m_data(data), m_size(size) {}

    // The offset is checked first so that m_size - offset cannot wrap, and the subtraction keeps a
    // huge length from overflowing a sum.
    bool has(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }

    template<typename T>
    T at(quint64 offset) const
    {
        // An out-of-range field reads as 0: a section count of 0, for example, ends the section
        // walk at once.
        return has(offset, sizeof(T)) ? qFromLittleEndian<T>(m_data + offset) : T(0);
    }

    QByteArray bytes(quint64 offset, quint64 length) const
    {
        // Empty when out of range, so a comparison with kOwner simply fails.
        return has(offset, length) ? QByteArray(reinterpret_cast<const char *>(m_data + offset), int(length))
                                   : QByteArray();
    }

private:
    const uchar *m_data;
    quint64 m_size;
};

QString versionInNotes(const ElfImage &image, quint64 offset, quint64 size)
{
    const quint64 end = offset + size;
    // Each note has a 12-byte head (name size, description size, type), then the name and
    // description, each padded to 4 bytes. With a name size of 4, the description starts at offset
    // + 16.
    while (offset + 12 <= end && image.has(offset, 12)) {
        const quint32 nameSize = image.at<quint32>(offset);
        const quint32 descSize = image.at<quint32>(offset + 4);
        const quint32 type = image.at<quint32>(offset + 8);
        const quint64 name = offset + 12;
        const quint64 desc = name + align4(nameSize);
        // A description that runs past the file ends the walk of this section.
        if (!image.has(desc, descSize))
            break;
        if (type == kRecordType && image.bytes(name, nameSize) == kOwner) {
            const QByteArray text = image.bytes(desc, descSize);
            // The text stops at its first zero byte, or is the whole description when it has none.
            return QString::fromLatin1(text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')));
        }
        offset = desc + align4(descSize);
    }
    return QString();
}

QString versionIn(const ElfImage &image)
{
    // Every field is read as little-endian, so other byte orders are turned away here.
    if (image.bytes(0, SELFMAG) != QByteArray(ELFMAG, SELFMAG) || image.at<quint8>(EI_DATA) != ELFDATA2LSB)
        return QString();
    // Any class other than 64-bit is read with the 32-bit layouts.
    const bool wide = image.at<quint8>(EI_CLASS) == ELFCLASS64;
    const quint64 sectionTable = wide ? image.at<quint64>(offsetof(Elf64_Ehdr, e_shoff))
                                      : image.at<quint32>(offsetof(Elf32_Ehdr, e_shoff));
    const quint16 entrySize = image.at<quint16>(wide ? offsetof(Elf64_Ehdr, e_shentsize) : offsetof(Elf32_Ehdr, e_shentsize));
    const quint16 count = image.at<quint16>(wide ? offsetof(Elf64_Ehdr, e_shnum) : offsetof(Elf32_Ehdr, e_shnum));
    for (quint16 i = 0; i < count; ++i) {
        // The 64-bit product cannot overflow; a header past the end of the file stops the walk.
        const quint64 header = sectionTable + quint64(i) * entrySize;
        if (!image.has(header, entrySize))
            break;
        const quint32 type = image.at<quint32>(header + (wide ? offsetof(Elf64_Shdr, sh_type) : offsetof(Elf32_Shdr, sh_type)));
        if (type != SHT_NOTE)
            continue;
        const quint64 offset = wide ? image.at<quint64>(header + offsetof(Elf64_Shdr, sh_offset))
                                    : image.at<quint32>(header + offsetof(Elf32_Shdr, sh_offset));
        const quint64 size = wide ? image.at<quint64>(header + offsetof(Elf64_Shdr, sh_size))
                                  : image.at<quint32>(header + offsetof(Elf32_Shdr, sh_size));
        const QString version = versionInNotes(image, offset, size);
        if (!version.isEmpty())
            return version;
    }
    return QString();
}

// Empty when the file has no record or cannot be read.
QString recordIn(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return QString();
    // Offsets in the file are relative to its start, so the map covers it all. The version is
    // built into a new QString before the unmap.
    const uchar *data = file.map(0, file.size());
    if (!data)
        return QString();
    const QString version = versionIn(ElfImage(data, quint64(file.size())));
    file.unmap(const_cast<uchar *>(data));
    return version;
}

} // namespace

QString read(const QString &fileName)
{
    const QString version = recordIn(fileName);
    return version.isEmpty() ? kNone : version;
}

bool isPresent(const QString &fileName)
{
    return !recordIn(fileName).isEmpty();
}

} // namespace FileVersionRecord
