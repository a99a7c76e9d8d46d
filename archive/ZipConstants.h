#pragma once

#include <QtGlobal>

// Record signatures, flags and limits of the zip format as this library
// reads and writes it.
namespace ZipConstants {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 DataDescriptorSignature = 0x08074b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndRecordSignature = 0x06054b50;
constexpr char PrefixMagic[] = "TVK ";

constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int EndRecordSize = 22;
constexpr int DataDescriptorSize = 16;
constexpr int Zip64DataDescriptorSize = 24;

constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagDeflateOptions = 0x0006;
constexpr quint16 FlagDataDescriptor = 0x0008;
constexpr quint16 FlagUtf8Name = 0x0800;

constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflated = 8;
// Passes the method check on extraction; nothing here writes or decodes it.
constexpr quint16 MethodBzip2 = 12;

// "Version made by": the host in the high byte, the version (2.0) in the low.
constexpr quint16 HostUnix = 3;
constexpr quint16 VersionMadeBy = (HostUnix << 8) | 20;
// Entries made on Unix keep the file's mode in the high 16 bits of the
// external attributes; the low byte holds the MS-DOS attributes.
constexpr quint32 UnixFileTypeMask = 0170000;
constexpr quint32 UnixRegularFile = 0100000;
constexpr quint32 UnixDirectory = 0040000;
constexpr quint32 UnixPermissionMask = 0777;
constexpr quint32 DosDirectoryAttribute = 0x10;

constexpr quint16 Zip64ExtraTag = 0x0001;
constexpr quint32 Zip64Marker = 0xffffffff;

// Without Zip64 an archive counts at most this many entries.
constexpr int MaxEntries = 0xffff;
constexpr int MaxPasswordLength = 80;

} // namespace ZipConstants
