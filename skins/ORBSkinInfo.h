#pragma once

#include <QMetaType>
#include <QString>

// One skin of the catalogue: its pictures on disk and what the online
// catalogue says of it. Owned by the catalogue, never freed while the
// program runs.
struct ORBSkinInfo
{
    QString backgroundPath;
    QString downloadUrl;
    // Also the name of the skin's folder under the skin root.
    QString title;
    QString thumbnailPath;
    QString md5;
    // 1-based position in the online catalogue.
    qint32 serial = 0;
    bool downloaded = false;
    bool isNew = false;
    bool forceUpdate = false;
};

Q_DECLARE_METATYPE(ORBSkinInfo *)
