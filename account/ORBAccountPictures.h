#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The account pictures, PNG files drawn at build time in two sizes ("x.png"
// and "x@2x.png"), live in a static library's resources, registered by the
// first call of any of these.
namespace ORBAccountPictures {

inline const QString Folder = QStringLiteral(":/Resources/Resources/");

void ensureLoaded();

// The picture at a resource path, read by Qt's own PNG reader. Left to guess
// the format, Qt first loads every image plugin (gif, ico, jpeg) to ask each
// whether it reads PNG, which the title bar paid on every start before the
// window showed.
QPixmap pixmap(const QString &path);
// The same, with the "@2x" picture on a high-density screen.
QIcon icon(const QString &path);

} // namespace ORBAccountPictures
