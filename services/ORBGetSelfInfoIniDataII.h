#pragma once

#include <QString>
#include <QVector>

// The region dictionary "SelfImationConfig/RegionDict.xml": one element per
// province, named after it, holding one element per city, named after it,
// with its "Code" and "FilialeID".
class ORBGetSelfInfoIniDataII
{
public:
    struct City
    {
        QString name;
        QString code;
        QString filialeId;
    };
    struct Province
    {
        QString name;
        QVector<City> cities;
    };

    static inline const QString RegionDictFile = QStringLiteral("SelfImationConfig/RegionDict.xml");

    // The dictionary as the workbench keeps it beside the program (or its
    // stand-in in the user's data folder).
    static ORBGetSelfInfoIniDataII loadInstalled();
    // Empty when the file is missing or not a dictionary.
    static ORBGetSelfInfoIniDataII load(const QString &fileName);

    const QVector<Province> &provinces() const { return m_provinces; }
    // The city's code; empty when the pair is not in the dictionary.
    QString cityCode(const QString &province, const QString &city) const;
    // The first two characters of a city code of the province.
    static QString provinceCode(const QString &cityCode) { return cityCode.left(2); }

private:
    QVector<Province> m_provinces;
};
