/*
 * Loads the account levels' point thresholds from XML and maps a point count to a level and its
 * picture. load tries the file beside the program, then the built-in resource. parse keeps only
 * entries with a numeric threshold and a plain name. levelFor picks the highest threshold the
 * points reach.
 */
#include "ORBGradeLevels.h"

#include "ORBAccountPictures.h"

#include <QDomDocument>
#include <QFile>

ORBGradeLevels ORBGradeLevels::load(const QString &applicationFolder)
{
    // The built-in copy lives in the picture resources, which must be registered before its ":/"
    // path can open.
    ORBAccountPictures::ensureLoaded();
    for (const QString &path : QStringList{applicationFolder + QLatin1Char('/') + FileName, QStringLiteral(":/Resources/") + FileName}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Reads at most 1 MiB, so a longer file is cut short and its XML does not parse.
            ORBGradeLevels levels = parse(file.read(1 << 20));
            // An unreadable or levelless file falls through to the next path instead of ending
            // with no levels.
            if (!levels.isEmpty())
                return levels;
        }
    }
    return {};
}

ORBGradeLevels ORBGradeLevels::parse(const QByteArray &xml)
{
    ORBGradeLevels table;
    QDomDocument document;
    if (!document.setContent(xml))
        return table;
    for (QDomElement level = document.documentElement().firstChildElement(); !level.isNull();
         level = level.nextSiblingElement()) {
        bool isNumber = false;
        const qint64 points = level.firstChildElement(QStringLiteral("PointCount")).text().trimmed().toLongLong(&isNumber);
        const QString id = level.firstChildElement(QStringLiteral("LevelID")).text().trimmed();
        // A level names a picture; anything that could leave the resource
        // folder is no level.
        if (isNumber && !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')))
            table.m_levels.append({points, id});
    }
    return table;
}

QString ORBGradeLevels::levelFor(const QString &points) const
{
    bool isNumber = false;
    const qint64 value = points.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return {};
    const Level *best = nullptr;
    for (const Level &level : m_levels) {
        // Thresholds 0, 100 and 500 with points "250" give the level at 100, and "-5" reaches
        // none. On equal thresholds the strict comparison keeps the first one listed.
        if (value >= level.points && (!best || level.points > best->points))
            best = &level;
    }
    return best ? best->id : QString();
}

QString ORBGradeLevels::picture(const QString &level)
{
    return level.isEmpty() ? QString() : QStringLiteral(":/Resources/Resources/") + level + QStringLiteral(".png");
}
