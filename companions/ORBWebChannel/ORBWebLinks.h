#pragma once

#include <QString>
#include <QUrl>

// How a channel page reads the addresses it is asked to follow: the value of
// a query item, the "linktype" that decides where a link opens, and which
// links are pictures for the image viewer.
namespace ORBWebLinks {

enum LinkType { Unknown = -1, Ignored = -2, NewLink = 2, Outside = 3, Nothing = 4, NewLinkTab = 5, NewLinkApp = 100 };

// The text after "=" of the last query item that contains key (both
// compared in lower case); fallback when none does.
QString queryValue(const QUrl &url, const QString &key, const QString &fallback);
// The "linktype" item as a number; -1 when missing or not a number.
int linkType(const QUrl &url);
// The address without its "linktype" item and everything after it, and
// without the "&" or "?" left at the end.
QUrl withoutLinkType(const QUrl &url);
// A picture the image viewer shows: the file name's suffix, as written, is
// one of gif, jpg, jpeg, bmp, png.
bool isImageLink(const QUrl &url);

} // namespace ORBWebLinks
