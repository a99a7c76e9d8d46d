/*
 * Builds single-sign-on addresses for account pages on the service site and opens them in the
 * browser. Without a sign-on object the address is empty and open returns false.
 */
#include "ORBAccountPages.h"

#include "ORBKeyedLinks.h"
#include "ORBLoginComponent.h"
#include "core/ORBServiceHosts.h"

namespace ORBAccountPages {

QString address(const QString &page)
{
    ISSOIntf *sso = ORBLoginComponent::instance().sso();
    if (!sso)
        return {};
    return sso->signUrl(ORBServiceHosts::url(ORBServiceHosts::ServiceSite, QLatin1Char('/') + page));
}

bool open(const QString &page)
{
    const QString target = address(page);
    return !target.isEmpty() && ORBKeyedLinks::openAddress(target);
}

} // namespace ORBAccountPages
