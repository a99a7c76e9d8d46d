/*
 * Registers a window with the process's WindowServer and publishes its entry (handle, pid, start
 * time, socket path, properties) through WindowDirectory, so other processes can find it. If
 * publishing fails, the window leaves the server again and keeps handle 0; property calls then do
 * nothing. A property change is made on the local entry, and the whole entry is published again.
 * Messages come in through deliver() and answer(), and answer() acts on the owner widget.
 */
#include "NativeWindow.h"

#include "PlatformLog.h"
#include "WindowDirectory.h"
#include "WindowServer.h"

#include <QThread>
#include <QWidget>

#include <unistd.h>

namespace {

QWidget *widgetOf(QObject *owner)
{
    return qobject_cast<QWidget *>(owner);
}

} // namespace

NativeWindow::NativeWindow(QObject *owner, Handler handler) : QObject(owner), m_handler(std::move(handler))
{
    WindowServer *server = WindowServer::instance();
    if (!server)
        return;
    const WindowHandle handle = WindowDirectory::newHandle();
    // A handle of 0 means none could be allocated, and the window stays unregistered.
    if (handle == 0)
        return;
    m_entry.handle = handle;
    m_entry.pid = ::getpid();
    m_entry.started = server->processStarted();
    m_entry.socketPath = server->socketPath();
    // Added to the server before publishing, so the window can already receive once others can
    // find it.
    server->add(this);
    if (!WindowDirectory::publish(m_entry)) {
        server->remove(this);
        m_entry.handle = 0;
    }
}

NativeWindow::~NativeWindow()
{
    if (m_entry.handle == 0)
        return;
    // The entry is withdrawn first, so other processes stop finding the window before it stops
    // receiving.
    WindowDirectory::withdraw(m_entry.handle);
    if (WindowServer *server = WindowServer::existing())
        server->remove(this);
}

bool NativeWindow::setWindowProperty(const QString &name, quint64 value)
{
    return setWindowProperties({name}, value);
}

bool NativeWindow::setWindowProperties(const QStringList &names, quint64 value)
{
    // An empty name anywhere in the list rejects the whole call before anything changes.
    if (m_entry.handle == 0 || names.contains(QString()))
        return false;
    for (const QString &name : names)
        m_entry.setProperty(name, value);
    return WindowDirectory::publish(m_entry);
}

void NativeWindow::removeWindowProperty(const QString &name)
{
    removeWindowProperties({name});
}

void NativeWindow::removeWindowProperties(const QStringList &names)
{
    if (m_entry.handle == 0)
        return;
    for (const QString &name : names)
        m_entry.removeProperty(name);
    WindowDirectory::publish(m_entry);
}

bool NativeWindow::isVisible() const
{
    const QWidget *widget = widgetOf(parent());
    return widget && widget->isVisible();
}

bool NativeWindow::isMinimised() const
{
    const QWidget *widget = widgetOf(parent());
    return widget && widget->isMinimized();
}

void NativeWindow::bringToFront()
{
    QWidget *widget = widgetOf(parent());
    if (!widget || !widget->isVisible() || widget->isMinimized())
        return;
    widget->raise();
    widget->activateWindow();
}

void NativeWindow::setTopmost()
{
    QWidget *widget = widgetOf(parent());
    if (!widget)
        return;
    // A window that is already topmost skips the flag change and is only brought to the front.
    if (!widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        // New flags hide a window: it is shown again only if it was shown.
        const bool wasVisible = widget->isVisible();
        widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible)
            widget->show();
    }
    bringToFront();
}

qint64 NativeWindow::deliver(const WindowMessage &message)
{
    qint64 result = 0;
    // When the handler declines, any value it wrote is dropped and the answer is 0.
    if (m_handler && m_handler(message, &result))
        return result;
    return 0;
}

qint64 NativeWindow::answer(WindowFrame::Query query)
{
    switch (query) {
    case WindowFrame::Query::Visible:
        return isVisible();
    case WindowFrame::Query::Minimised:
        return isMinimised();
    // BringToFront and Topmost act first and then report visibility, since a hidden window is left
    // as it is.
    case WindowFrame::Query::BringToFront:
        bringToFront();
        return isVisible();
    case WindowFrame::Query::Topmost:
        setTopmost();
        return isVisible();
    }
    // A query value outside the enum gives 0.
    return 0;
}

NativeWindow *NativeWindow::local(WindowHandle handle)
{
    WindowServer *server = WindowServer::existing();
    // A window is handed out only on the server's thread, where its handler runs; any other thread
    // gets null.
    if (!server || server->thread() != QThread::currentThread())
        return nullptr;
    return server->window(handle);
}
