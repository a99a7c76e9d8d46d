#include "ORBMessageControlListener.h"

#include "ORBMessageClient.h"
#include "platform/NativeWindow.h"

namespace {
constexpr quint32 kCloseMessage = 16;
}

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
        const int end = message.data.indexOf('\0');
        const QString text = QString::fromUtf8(message.data.constData(), end < 0 ? message.data.size() : end);
        bool handled = false;
        emit signalRecieveMsg(int(message.dataTag), text, handled);
        *result = handled ? 1 : 0;
    } else if (message.message == kCloseMessage) {
        close();
        *result = 1;
    }
    return true;
}
