#include "DottedVersion.h"

#include <QStringList>

bool DottedVersion::isValid(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        part.toUInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

int DottedVersion::compare(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        // A missing part reads as 0, so 1.2 compares equal to 1.2.0.0.
        const uint x = left.value(i).toUInt();
        const uint y = right.value(i).toUInt();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
