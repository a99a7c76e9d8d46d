/*
 * Moves the three zip encryption keys on by one plain byte at a time, starting with the password's
 * bytes and using zlib's CRC-32 table.
 */
#include "TVKZipKeys.h"

#include <zlib.h>

namespace {

inline quint32 crc32Byte(quint32 crc, quint8 byte, const z_crc_t *table)
{
    return table[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

} // namespace

TVKZipKeys::TVKZipKeys(const QByteArray &password)
{
    for (char c : password)
        update(quint8(c));
}

void TVKZipKeys::update(quint8 plain)
{
    static const z_crc_t *table = get_crc_table();
    m_keys[0] = crc32Byte(m_keys[0], plain, table);
    // Uses keys[0] as just updated, and keys[2] then uses this new keys[1], so the three steps
    // must stay in this order.
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
    m_keys[2] = crc32Byte(m_keys[2], quint8(m_keys[1] >> 24), table);
}
