#include "ORBMessageControlListener.h"

#include "ORBMessageClient.h"
#include "platform/NativeWindow.h"

#include <limits>
#include <optional>

namespace {

constexpr quint32 kCloseMessage = 16;

// The command is a 32-bit number, whether the sender widened it with or
// without its sign; a tag beyond that (2^32 + 5) is no command at all, not
// the one its low half would name.
std::optional<int> commandOf(quint64 tag)
{
    const qint64 asSigned = qint64(tag);
    if (tag <= std::numeric_limits<quint32>::max()
        || (asSigned < 0 && asSigned >= std::numeric_limits<qint32>::min()))
        return int(quint32(tag));
    return std::nullopt;
}

} // namespace

ORBMessageControlListener::ORBMessageControlListener(QWidget *parent)
    : QWidget(parent)
    , m_window(new NativeWindow(this, [this](const WindowMessage &message, qint64 *result) {
        return handleWindowMessage(message, result);
    }))
{
    m_window->setWindowProperty(ORBMessageClient::ControlWindowProperty, m_window->handle());
}

ORBMessageControlListener::~ORBMessageControlListener()
{
    m_window->removeWindowProperty(ORBMessageClient::ControlWindowProperty);
}

bool ORBMessageControlListener::handleWindowMessage(const WindowMessage &message, qint64 *result)
{
    *result = 0;
    if (message.message == WindowMessage::CopyData && !message.data.isEmpty()) {
        const std::optional<int> command = commandOf(message.dataTag);
        if (!command)
            return true;
        const int end = message.data.indexOf('\0');
        const QString text = QString::fromUtf8(message.data.constData(), end < 0 ? message.data.size() : end);
        bool handled = false;
        emit signalRecieveMsg(*command, text, handled);
        *result = handled ? 1 : 0;
    } else if (message.message == kCloseMessage) {
        close();
        *result = 1;
    }
    return true;
}
