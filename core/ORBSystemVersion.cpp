#include "ORBSystemVersion.h"

#include <QRegularExpression>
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
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    ORBSystemVersion &version = cache();
    version.platformId = 2;
    version.major = match.captured(1).toInt();
    version.minor = match.captured(2).toInt();
    version.build = match.captured(3).toInt();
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
