#include "SpyTool.h"

#include "platform/LocalCodePage.h"
#include "platform/NativeWindows.h"
#include "platform/ProcessList.h"

#include <limits>
#include <optional>

namespace {

constexpr int kDefaultTimeoutMs = 1000;

QString hex(quint64 value)
{
    return QStringLiteral("0x%1").arg(value, 16, 16, QLatin1Char('0'));
}

std::optional<quint64> parseNumber(const QString &text, int base = 0)
{
    bool ok = false;
    const quint64 value = text.startsWith(QLatin1Char('-')) ? quint64(text.toLongLong(&ok, base))
                                                            : text.toULongLong(&ok, base);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

std::optional<WindowHandle> parseHandle(const QString &text)
{
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    return parseNumber(digits, 16);
}

// MSG [WPARAM LPARAM] after the handle.
std::optional<WindowMessage> parseMessage(const QStringList &arguments)
{
    if (arguments.size() != 2 && arguments.size() != 4)
        return std::nullopt;
    WindowMessage message;
    const std::optional<quint64> number = parseNumber(arguments.at(1));
    if (!number || *number > 0xffffffffu)
        return std::nullopt;
    message.message = quint32(*number);
    if (arguments.size() == 4) {
        const std::optional<quint64> wParam = parseNumber(arguments.at(2));
        const std::optional<quint64> lParam = parseNumber(arguments.at(3));
        if (!wParam || !lParam)
            return std::nullopt;
        message.wParam = *wParam;
        message.lParam = qint64(*lParam);
    }
    return message;
}

QString stateOf(WindowHandle window)
{
    QString state = NativeWindows::isVisible(window) ? QStringLiteral("visible") : QStringLiteral("hidden");
    if (NativeWindows::isMinimised(window))
        state += QStringLiteral(",minimised");
    return state;
}

} // namespace

int SpyTool::run(const QStringList &arguments)
{
    QStringList words = arguments;
    int timeoutMs = kDefaultTimeoutMs;
    const int timeoutAt = words.indexOf(QStringLiteral("--timeout"));
    if (timeoutAt >= 0) {
        const std::optional<quint64> value = parseNumber(words.value(timeoutAt + 1));
        if (!value || *value > quint64(std::numeric_limits<int>::max()))
            return usage();
        timeoutMs = int(*value);
        words.erase(words.begin() + timeoutAt, words.begin() + timeoutAt + 2);
    }
    const bool localCodePage = words.removeAll(QStringLiteral("--gbk")) > 0;
    const QString command = words.value(0);
    words = words.mid(1);
    if (command == QLatin1String("list") && words.isEmpty())
        return list();
    if (command == QLatin1String("find") && words.size() == 1)
        return find(words);
    if (command == QLatin1String("post"))
        return post(words);
    if (command == QLatin1String("send"))
        return send(words, timeoutMs);
    if (command == QLatin1String("copydata") && words.size() == 3)
        return copyData(words, localCodePage, timeoutMs);
    return usage();
}

int SpyTool::list()
{
    const QVector<WindowEntry> entries = NativeWindows::list();
    for (const WindowEntry &entry : entries) {
        QStringList properties;
        for (const auto &property : entry.properties)
            properties.append(property.first + QLatin1Char('=') + hex(property.second));
        m_out << hex(entry.handle) << ' ' << entry.pid << ' ' << ProcessList::executableName(entry.pid) << ' '
              << stateOf(entry.handle) << (properties.isEmpty() ? QString() : QLatin1Char(' ') + properties.join(QLatin1Char(' ')))
              << '\n';
    }
    return Done;
}

int SpyTool::find(const QStringList &arguments)
{
    const QVector<WindowHandle> windows = NativeWindows::findAll(arguments.first());
    for (const WindowHandle window : windows)
        m_out << hex(window) << '\n';
    return windows.isEmpty() ? NoWindow : Done;
}

int SpyTool::post(const QStringList &arguments)
{
    const std::optional<WindowHandle> window = parseHandle(arguments.value(0));
    const std::optional<WindowMessage> message = parseMessage(arguments);
    if (!window || !message)
        return usage();
    if (!NativeWindows::isWindow(*window)) {
        m_err << "no window " << hex(*window) << '\n';
        return NoWindow;
    }
    return NativeWindows::post(*window, *message) ? Done : NoWindow;
}

int SpyTool::send(const QStringList &arguments, int timeoutMs)
{
    const std::optional<WindowHandle> window = parseHandle(arguments.value(0));
    const std::optional<WindowMessage> message = parseMessage(arguments);
    if (!window || !message)
        return usage();
    return deliver(*window, *message, timeoutMs);
}

int SpyTool::deliver(WindowHandle window, const WindowMessage &message, int timeoutMs)
{
    const SendResult result = NativeWindows::send(window, message, timeoutMs);
    switch (result.status) {
    case SendResult::Delivered:
        m_out << result.result << '\n';
        return Done;
    case SendResult::NoWindow:
        m_err << "no window " << hex(window) << '\n';
        return NoWindow;
    case SendResult::TimedOut:
        m_err << "no answer within " << timeoutMs << " ms\n";
        return TimedOut;
    case SendResult::Failed:
        break;
    }
    m_err << "could not reach " << hex(window) << '\n';
    return Failed;
}

int SpyTool::copyData(const QStringList &arguments, bool localCodePage, int timeoutMs)
{
    const std::optional<WindowHandle> window = parseHandle(arguments.at(0));
    const std::optional<quint64> tag = parseNumber(arguments.at(1));
    if (!window || !tag)
        return usage();
    const QString &text = arguments.at(2);
    const QByteArray bytes = (localCodePage ? LocalCodePage::fromUnicode(text) : text.toUtf8()) + '\0';
    return deliver(*window, WindowMessage::copyData(*tag, bytes), timeoutMs);
}

int SpyTool::usage()
{
    m_err << "usage: orb-spy list\n"
             "       orb-spy find PROPERTY\n"
             "       orb-spy post HANDLE MSG [WPARAM LPARAM]\n"
             "       orb-spy send HANDLE MSG [WPARAM LPARAM] [--timeout MS]\n"
             "       orb-spy copydata HANDLE TAG TEXT [--gbk] [--timeout MS]\n";
    return Failed;
}
