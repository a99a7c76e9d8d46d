/*
 * Both constructors open the buffer read-write at position zero.
 */
#include "VMemoryStream.h"

VMemoryStream::VMemoryStream()
{
    open(QIODevice::ReadWrite);
}

VMemoryStream::VMemoryStream(const QByteArray &bytes)
{
    setData(bytes);
    open(QIODevice::ReadWrite);
}
