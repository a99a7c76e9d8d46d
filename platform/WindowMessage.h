#pragma once

#include <QByteArray>
#include <QtGlobal>

// An opaque window handle: non-zero, unique among all windows the user's
// processes ever registered in one runtime folder.
using WindowHandle = quint64;

// One window message as the maker's programs exchange them: a number with
// two parameters, and for copy-data (message 74) a tag and bytes.
struct WindowMessage
{
    static constexpr quint32 CopyData = 74;

    quint32 message = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
    quint64 dataTag = 0;
    QByteArray data;

    static WindowMessage plain(quint32 number, quint64 wParam = 0, qint64 lParam = 0)
    {
        WindowMessage plain;
        plain.message = number;
        plain.wParam = wParam;
        plain.lParam = lParam;
        return plain;
    }

    static WindowMessage copyData(quint64 tag, const QByteArray &bytes)
    {
        WindowMessage copy;
        copy.message = CopyData;
        copy.dataTag = tag;
        copy.data = bytes;
        return copy;
    }
};
