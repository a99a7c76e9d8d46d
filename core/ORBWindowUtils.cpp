/*
 * Thin wrappers over NativeWindows that find windows by property and send them zero-terminated
 * text as copy-data.
 */
#include "ORBWindowUtils.h"

#include "platform/LocalCodePage.h"
#include "platform/NativeWindows.h"

namespace {
constexpr int kCopyDataTimeoutMs = 1000;
}

WindowHandle FindWindowByProp(const QString &propertyName)
{
    return NativeWindows::find(propertyName);
}

QVector<WindowHandle> FindAllWindowsByProp(const QString &propertyName)
{
    return NativeWindows::findAll(propertyName);
}

qint64 SendCopyData(WindowHandle window, quint64 dataTag, const QString &text, bool localCodePage)
{
    // A null handle returns 0 without any message being sent.
    if (window == 0)
        return 0;
    // The zero byte is part of the payload, so the receiver gets a terminated string.
    const QByteArray bytes = (localCodePage ? LocalCodePage::fromUnicode(text) : text.toUtf8()) + '\0';
    return NativeWindows::send(window, WindowMessage::copyData(dataTag, bytes), kCopyDataTimeoutMs).result;
}
