#pragma once

#include <QByteArray>
#include <QString>

// The local 8-bit code page of the workbench's users, GBK, in which some of
// the maker's programs exchange texts.
namespace LocalCodePage {

QByteArray fromUnicode(const QString &text);

} // namespace LocalCodePage
