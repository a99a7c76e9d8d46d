/*
 * Maps each service to its value name under Services and reads the base address there, falling
 * back to the local default port.
 */
#include "core/ORBServiceHosts.h"

#include "core/ORBRegistryRoots.h"
#include "platform/RegistrySettings.h"

QString ORBServiceHosts::valueName(Service service)
{
    switch (service) {
    case WorkbenchService: return QStringLiteral("WorkbenchService");
    case UpdateService: return QStringLiteral("UpdateService");
    case ClientWebService: return QStringLiteral("ClientWebService");
    case ServiceSite: return QStringLiteral("ServiceSite");
    case AccountApi: return QStringLiteral("AccountApi");
    }
    // Reached only for a value outside the enum; the empty name then finds nothing, so baseUrl
    // returns the default address.
    return QString();
}

QString ORBServiceHosts::defaultBaseUrl()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(DefaultPort);
}

QString ORBServiceHosts::baseUrl(Service service)
{
    RegistrySettings settings(ORBRegistryRoots::Services);
    QString address = settings.value(valueName(service), QString()).toString().trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address.isEmpty() ? defaultBaseUrl() : address;
}

QString ORBServiceHosts::url(Service service, const QString &path)
{
    return baseUrl(service) + path;
}
