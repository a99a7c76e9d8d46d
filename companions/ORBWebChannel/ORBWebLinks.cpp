/*
 * Stateless string helpers on addresses. linkType builds on queryValue, and withoutLinkType strips
 * the item by a plain text search.
 */
#include "ORBWebLinks.h"

#include <QFileInfo>
#include <QStringList>

namespace ORBWebLinks {

namespace {
const QString kLinkType = QStringLiteral("linktype");
}

QString queryValue(const QUrl &url, const QString &key, const QString &fallback)
{
    // The whole address is lowered, so the value comes back in lower case too: for ...?Name=Bob
    // the value for name is bob.
    const QString address = url.toString().toLower();
    const int question = address.indexOf(QLatin1Char('?'));
    if (question < 0)
        return fallback;
    const QString lowerKey = key.toLower();
    QString value = fallback;
    const QStringList parts = address.mid(question + 1).split(QLatin1Char('&'));
    for (const QString &part : parts) {
        // Matching is by substring, so an item named xlinktype also counts for linktype, and a
        // later match overwrites an earlier one.
        if (!part.contains(lowerKey))
            continue;
        const int equals = part.indexOf(QLatin1Char('='));
        // An item with no "=" yields an empty string, not the fallback.
        value = equals < 0 ? QString() : part.mid(equals + 1);
    }
    return value;
}

int linkType(const QUrl &url)
{
    bool isNumber = false;
    const int type = queryValue(url, kLinkType, QStringLiteral("-1")).toInt(&isNumber);
    return isNumber ? type : Unknown;
}

QUrl withoutLinkType(const QUrl &url)
{
    QString address = url.toString();
    const int at = address.toLower().indexOf(kLinkType);
    if (at < 0)
        return url;
    address.truncate(at);
    if (address.endsWith(QLatin1Char('&')) || address.endsWith(QLatin1Char('?')))
        address.chop(1);
    return QUrl(address);
}

bool isImageLink(const QUrl &url)
{
    static const QStringList suffixes{QStringLiteral("gif"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("bmp"), QStringLiteral("png")};
    return suffixes.contains(QFileInfo(url.path()).suffix(), Qt::CaseSensitive);
}

} // namespace ORBWebLinks
