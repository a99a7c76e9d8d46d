#pragma once

#include <QByteArray>
#include <QtGlobal>

// The three keys of the traditional PKWARE zip encryption, started from the
// password and moved on by every plain byte.
class TVKZipKeys
{
public:
    // Length of the enciphered header in front of an entry's data.
    static constexpr int HeaderSize = 12;

    explicit TVKZipKeys(const QByteArray &password);

protected:
    quint8 keyStreamByte() const
    {
        const quint32 temp = (m_keys[2] & 0xffff) | 2;
        return quint8((temp * (temp ^ 1)) >> 8);
    }
    void update(quint8 plain);

private:
    quint32 m_keys[3] = {0x12345678, 0x23456789, 0x34567890};
};
