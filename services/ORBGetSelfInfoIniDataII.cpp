/*
 * Loads the region dictionary XML into provinces and their cities in document order, and looks up
 * a city's code by province and city name. A file that cannot be opened or parsed, or whose root
 * is not RegionDict, gives an empty dictionary rather than an error.
 */
#include "ORBGetSelfInfoIniDataII.h"

#include "core/ORBAppFiles.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

ORBGetSelfInfoIniDataII ORBGetSelfInfoIniDataII::loadInstalled()
{
    // The file path is resolved by ORBAppFiles from the application folder.
    return load(ORBAppFiles::readablePath(QCoreApplication::applicationDirPath(), RegionDictFile));
}

ORBGetSelfInfoIniDataII ORBGetSelfInfoIniDataII::load(const QString &fileName)
{
    ORBGetSelfInfoIniDataII dictionary;
    QFile file(fileName);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return dictionary;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("RegionDict"))
        return dictionary;
    for (QDomElement province = root.firstChildElement(); !province.isNull();
         province = province.nextSiblingElement()) {
        // Tag names serve as names; a city without a Code or FilialeID attribute gets an empty
        // string for it.
        Province entry{province.tagName(), {}};
        for (QDomElement city = province.firstChildElement(); !city.isNull(); city = city.nextSiblingElement())
            entry.cities.append({city.tagName(), city.attribute(QStringLiteral("Code")),
                                 city.attribute(QStringLiteral("FilialeID"))});
        dictionary.m_provinces.append(entry);
    }
    return dictionary;
}

QString ORBGetSelfInfoIniDataII::cityCode(const QString &province, const QString &city) const
{
    // The first matching pair in document order wins; a province name that appears twice is
    // searched in both entries.
    for (const Province &entry : m_provinces) {
        if (entry.name != province)
            continue;
        for (const City &candidate : entry.cities) {
            if (candidate.name == city)
                return candidate.code;
        }
    }
    return QString();
}
