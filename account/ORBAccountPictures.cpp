/*
 * Registers the account pictures' resource bundle once and reads pictures with the PNG reader
 * named outright. Icons also get a double-size picture on high-density screens.
 */
#include "ORBAccountPictures.h"

#include <QGuiApplication>
#include <QImageReader>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration sits in this file-level
// function.
static void initAccountPictures()
{
    Q_INIT_RESOURCE(account_pictures);
}

namespace ORBAccountPictures {

namespace {

QPixmap readPng(const QString &path)
{
    ensureLoaded();
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace

void ensureLoaded()
{
    static const bool loaded = (initAccountPictures(), true);
    Q_UNUSED(loaded)
}

QPixmap pixmap(const QString &path)
{
    return readPng(path);
}

QIcon icon(const QString &path)
{
    QIcon icon(readPng(path));
    if (qApp && qApp->devicePixelRatio() > 1 && path.endsWith(QLatin1String(".png"))) {
        QPixmap large = readPng(path.chopped(4) + QStringLiteral("@2x.png"));
        large.setDevicePixelRatio(2);
        if (!large.isNull())
            icon.addPixmap(large);
    }
    return icon;
}

} // namespace ORBAccountPictures
