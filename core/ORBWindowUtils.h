#pragma once

#include "platform/WindowMessage.h"

#include <QString>
#include <QVector>

// The workbench's ways of finding the maker's windows by property and
// handing them texts. Window messages in general go through NativeWindows.

// The first window, in creation order, with a non-zero property of that
// name; 0 when there is none.
WindowHandle FindWindowByProp(const QString &propertyName);
// All such windows, at most 2048.
QVector<WindowHandle> FindAllWindowsByProp(const QString &propertyName);

// Sends the text as copy-data (message 74) with the tag: its bytes in the
// local code page (GBK) when localCodePage is set, else UTF-8, with the
// terminating zero byte. Gives the receiver's result, or 0 when the window
// is null or gone or has not answered within a second.
qint64 SendCopyData(WindowHandle window, quint64 dataTag, const QString &text, bool localCodePage);
