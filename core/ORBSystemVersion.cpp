#include "ORBSystemVersion.h"

#include <QStringList>
#include <QSysInfo>

namespace {

ORBSystemVersion &cache()
{
    static ORBSystemVersion version;
    return version;
}

} // namespace

void ORBSystemVersion::read()
{
    // "6.1.0-18-amd64": the numbers before the first character that is
    // neither a digit nor a dot. (Plain parsing: a regular expression's
    // compilation here would cost the start-up a few milliseconds.)
    const QString release = QSysInfo::kernelVersion();
    int end = 0;
    while (end < release.size() && (release.at(end).isDigit() || release.at(end) == QLatin1Char('.')))
        ++end;
    const QStringList numbers = release.left(end).split(QLatin1Char('.'));
    ORBSystemVersion &version = cache();
    version.platformId = 2;
    version.major = numbers.value(0).toInt();
    version.minor = numbers.value(1).toInt();
    version.build = numbers.value(2).toInt();
    version.servicePack = QSysInfo::prettyProductName();
    version.filled = true;
}

const ORBSystemVersion &ORBSystemVersion::cached()
{
    return cache();
}

bool Is64BitSystem()
{
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

void AllowMessages(quint32, quint32) {}
