/*
 * Answers questions about the user's windows and carries messages to them. Existence, process id
 * and properties come from WindowDirectory. Windows that NativeWindow::local returns are handled
 * inside this process, and all others are reached through exchange. exchange checks on each call
 * that the window is still published, gets its socket path from SocketCache (looked up once, then
 * kept), and sends one frame built by frameFor. When a send fails, the cached path is dropped and
 * the directory is asked again, so a window whose owner ended reads as NoWindow rather than
 * Failed.
 */
#include "NativeWindows.h"

#include "NativeWindow.h"
#include "WindowDirectory.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

namespace NativeWindows {

namespace {

// The handle of a window is never given to another, so where a handle's
// messages go never changes while the window lives: it is looked up once.
class SocketCache
{
public:
    // The lock is not held during the directory lookup, so two threads may look up the same window
    // at once; both then insert the same path. A window missing from the directory gives an empty
    // string and is not cached.
    QString socketPath(WindowHandle window)
    {
        {
            QMutexLocker locker(&m_mutex);
            const auto it = m_paths.constFind(window);
            if (it != m_paths.constEnd())
                return it.value();
        }
        const std::optional<WindowEntry> entry = WindowDirectory::find(window);
        if (!entry)
            return QString();
        QMutexLocker locker(&m_mutex);
        // Keeps the cache bounded: once it holds MaxSearchResults paths it is emptied whole, and
        // later calls look them up again.
        if (m_paths.size() >= MaxSearchResults)
            m_paths.clear();
        m_paths.insert(window, entry->socketPath);
        return entry->socketPath;
    }

    void forget(WindowHandle window)
    {
        QMutexLocker locker(&m_mutex);
        m_paths.remove(window);
    }

private:
    QMutex m_mutex;
    QHash<WindowHandle, QString> m_paths;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
SocketCache &sockets()
{
    static SocketCache cache;
    return cache;
}

SendResult exchange(WindowHandle window, const WindowFrame &frame, int timeoutMs)
{
    // Checked on every call, so a window closed since it was looked up
    // reads as gone at once.
    if (!WindowDirectory::isPublished(window))
        return {SendResult::NoWindow, 0};
    const QString socketPath = sockets().socketPath(window);
    if (socketPath.isEmpty())
        return {SendResult::NoWindow, 0};
    const SendResult result = WindowClient::exchange(socketPath, frame, timeoutMs);
    if (result.status == SendResult::Failed) {
        // Dropping the path makes the next call look the window up afresh instead of reusing a
        // socket that failed.
        sockets().forget(window);
        // An owner that ended leaves its entry behind until someone looks.
        if (!WindowDirectory::find(window))
            return {SendResult::NoWindow, 0};
    }
    return result;
}

WindowFrame frameFor(WindowFrame::Kind kind, WindowHandle window, const WindowMessage &message)
{
    WindowFrame frame;
    frame.kind = kind;
    frame.target = window;
    frame.message = message;
    return frame;
}

bool query(WindowHandle window, WindowFrame::Query question, int timeoutMs)
{
    // A local window answers directly, with no frame and no time-out.
    if (NativeWindow *local = NativeWindow::local(window))
        return local->answer(question) != 0;
    WindowFrame frame = frameFor(WindowFrame::Kind::Query, window, WindowMessage());
    // The question travels as a single byte in the frame's detail field.
    frame.detail = quint8(question);
    const SendResult result = exchange(window, frame, timeoutMs);
    return result.delivered() && result.result != 0;
}

// Something done to the window rather than asked: it counts as done when
// the window exists, whatever its state.
bool act(WindowHandle window, WindowFrame::Query action, int timeoutMs)
{
    if (!isWindow(window))
        return false;
    // The answer is ignored; act reports only whether the window existed beforehand.
    query(window, action, timeoutMs);
    return true;
}

} // namespace

QVector<WindowHandle> findAll(const QString &propertyName)
{
    QVector<WindowHandle> windows;
    const QVector<WindowEntry> entries = WindowDirectory::live();
    for (const WindowEntry &entry : entries) {
        // The cap is checked before each append, so the result never holds more than
        // MaxSearchResults handles.
        if (windows.size() == MaxSearchResults)
            break;
        if (entry.property(propertyName) != 0)
            windows.append(entry.handle);
    }
    return windows;
}

WindowHandle find(const QString &propertyName)
{
    const QVector<WindowHandle> windows = findAll(propertyName);
    return windows.isEmpty() ? 0 : windows.first();
}

QVector<WindowEntry> list()
{
    return WindowDirectory::live();
}

bool isWindow(WindowHandle window)
{
    return WindowDirectory::find(window).has_value();
}

qint64 processId(WindowHandle window)
{
    const std::optional<WindowEntry> entry = WindowDirectory::find(window);
    return entry ? entry->pid : 0;
}

quint64 property(WindowHandle window, const QString &name)
{
    const std::optional<WindowEntry> entry = WindowDirectory::find(window);
    return entry ? entry->property(name) : 0;
}

bool post(WindowHandle window, const WindowMessage &message)
{
    if (NativeWindow *local = NativeWindow::local(window)) {
        // The QPointer is captured so that a window destroyed before the queued call runs is
        // skipped instead of being delivered to.
        QPointer<NativeWindow> target(local);
        QMetaObject::invokeMethod(
            local, [target, message] {
                if (target)
                    target->deliver(message);
            },
            Qt::QueuedConnection);
        return true;
    }
    // A post to another process always waits at most 1000 ms and reports only whether the frame
    // was delivered.
    return exchange(window, frameFor(WindowFrame::Kind::Post, window, message), 1000).delivered();
}

SendResult send(WindowHandle window, const WindowMessage &message, int timeoutMs)
{
    // A local send runs deliver before returning, and deliver's return value becomes the result.
    if (NativeWindow *local = NativeWindow::local(window))
        return {SendResult::Delivered, local->deliver(message)};
    return exchange(window, frameFor(WindowFrame::Kind::Send, window, message), timeoutMs);
}

bool isVisible(WindowHandle window, int timeoutMs)
{
    return query(window, WindowFrame::Query::Visible, timeoutMs);
}

bool isMinimised(WindowHandle window, int timeoutMs)
{
    return query(window, WindowFrame::Query::Minimised, timeoutMs);
}

bool bringToFront(WindowHandle window, int timeoutMs)
{
    return act(window, WindowFrame::Query::BringToFront, timeoutMs);
}

bool setTopmost(WindowHandle window, int timeoutMs)
{
    return act(window, WindowFrame::Query::Topmost, timeoutMs);
}

} // namespace NativeWindows
