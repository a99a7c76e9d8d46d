/*
 * Encodes frames into bytes and takes them back off the front of a receive buffer. encode writes
 * the length prefix and the header field by field in little-endian order. take reads the same
 * fields in the same order, so the two must change together. A buffer is consumed only when a
 * whole, valid frame is taken from it.
 */
#include "WindowFrame.h"

#include <QDataStream>
#include <QtEndian>

namespace {

constexpr int kLengthSize = 4;

template<typename T>
T get(const char *&at)
{
    // qFromLittleEndian reads through a pointer of any alignment, and advancing by sizeof(T) walks
    // the header one field at a time.
    const T value = qFromLittleEndian<T>(at);
    at += sizeof(T);
    return value;
}

bool knownKind(quint8 kind)
{
    // Accepts kinds 1 to 4, Post through Reply; kind 0 or anything above 4 makes the frame
    // malformed.
    return kind >= quint8(WindowFrame::Kind::Post) && kind <= quint8(WindowFrame::Kind::Reply);
}

} // namespace

QByteArray WindowFrame::encode() const
{
    QByteArray bytes;
    bytes.reserve(kLengthSize + HeaderSize + message.data.size());
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The header adds up to 44 bytes: four single bytes (version, kind, detail, a zero pad), the
    // 8-byte target, the 4-byte message, three 8-byte fields and the 4-byte data size. A Post with
    // 10 data bytes gets length 54, and 58 bytes in all with the prefix.
    out << quint32(HeaderSize + message.data.size()) << Version << quint8(kind) << detail << quint8(0) << target
        << message.message << message.wParam << message.lParam << message.dataTag << quint32(message.data.size());
    out.writeRawData(message.data.constData(), message.data.size());
    return bytes;
}

WindowFrame::Parse WindowFrame::take(QByteArray *buffer, WindowFrame *frame)
{
    if (buffer->size() < kLengthSize)
        return Parse::Incomplete;
    const quint32 length = qFromLittleEndian<quint32>(buffer->constData());
    // Judged before anything is buffered, so a bogus length never makes the
    // receiver wait for (or hold) more than one frame's worth.
    if (length < quint32(HeaderSize) || length > quint32(HeaderSize + MaxDataSize))
        return Parse::Malformed;
    if (buffer->size() < kLengthSize + int(length))
        return Parse::Incomplete;

    const char *at = buffer->constData() + kLengthSize;
    const quint8 version = get<quint8>(at);
    const quint8 kind = get<quint8>(at);
    const quint8 detail = get<quint8>(at);
    // The pad byte is skipped without a check.
    get<quint8>(at);
    WindowFrame parsed;
    parsed.target = get<quint64>(at);
    parsed.message.message = get<quint32>(at);
    parsed.message.wParam = get<quint64>(at);
    parsed.message.lParam = get<qint64>(at);
    parsed.message.dataTag = get<quint64>(at);
    const quint32 dataSize = get<quint32>(at);
    // The data size in the header must agree with the length prefix, so a frame cannot claim more
    // data than was counted.
    if (version != Version || !knownKind(kind) || dataSize != length - quint32(HeaderSize))
        return Parse::Malformed;
    parsed.kind = Kind(kind);
    parsed.detail = detail;
    parsed.message.data = QByteArray(at, int(dataSize));
    // The buffer is trimmed only after a frame is accepted; on Incomplete or Malformed it is left
    // as it was.
    buffer->remove(0, kLengthSize + int(length));
    *frame = parsed;
    return Parse::Complete;
}

WindowFrame WindowFrame::reply(Status status, qint64 result)
{
    WindowFrame frame;
    frame.kind = Kind::Reply;
    // A reply has no data, so it encodes to 48 bytes.
    frame.detail = quint8(status);
    frame.message.lParam = result;
    return frame;
}
