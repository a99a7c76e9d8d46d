#pragma once

#include <QString>
#include <QVector>

// The level table "GradeLevel.xml": each child of the document element is
// one level with the points it starts at ("PointCount") and its picture's
// name ("LevelID").
class ORBGradeLevels
{
public:
    static inline const QString FileName = QStringLiteral("GradeLevel.xml");

    // The table beside the program, else the one built in.
    static ORBGradeLevels load(const QString &applicationFolder);
    static ORBGradeLevels parse(const QByteArray &xml);

    // The level of the highest threshold that points reach; empty when none
    // is reached or the points are no number.
    QString levelFor(const QString &points) const;
    // ":/Resources/Resources/" + level + ".png"; empty for no level.
    static QString picture(const QString &level);
    bool isEmpty() const { return m_levels.isEmpty(); }

private:
    struct Level
    {
        qint64 points = 0;
        QString id;
    };
    QVector<Level> m_levels;
};
