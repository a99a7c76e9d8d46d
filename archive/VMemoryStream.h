#pragma once

#include <QBuffer>

// A device over one byte array that it owns; opened read-write on creation,
// as it holds an entry's stored bytes.
class VMemoryStream : public QBuffer
{
public:
    VMemoryStream();
    explicit VMemoryStream(const QByteArray &bytes);
};
