/*
 * Reads the first machine id file that opens and is not empty, hashes it with SHA-256 after a
 * fixed prefix, and returns the first 32 hex digits in upper case.
 */
#include "HardwareId.h"

#include <QCryptographicHash>
#include <QFile>

namespace HardwareId {

QString machineId()
{
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray id = file.readLine(256).trimmed();
        if (id.isEmpty())
            continue;
        const QByteArray hash = QCryptographicHash::hash("ORB-HardWardID:" + id, QCryptographicHash::Sha256);
        return QString::fromLatin1(hash.toHex().left(32).toUpper());
    }
    return QString();
}

} // namespace HardwareId
