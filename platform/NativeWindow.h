#pragma once

#include "WindowEntry.h"
#include "WindowFrame.h"

#include <QObject>
#include <QStringList>

#include <functional>

// A window other processes can find by its properties and send messages to,
// standing for a widget or a hidden object (its owner, whose child it is, so
// it goes away with it). All its messages, from this process or others, come
// to one handler function on the thread of the process's first window, the
// GUI thread: the receiver's message table plugs in there.
class NativeWindow : public QObject
{
    Q_OBJECT
public:
    // Gives whether the message was handled, and its result. An unhandled
    // message has the result 0.
    using Handler = std::function<bool(const WindowMessage &message, qint64 *result)>;

    explicit NativeWindow(QObject *owner, Handler handler = Handler());
    ~NativeWindow() override;

    // 0 when the window could not be registered (runtime folder refused).
    WindowHandle handle() const { return m_entry.handle; }

    bool setWindowProperty(const QString &name, quint64 value);
    void removeWindowProperty(const QString &name);
    // Several at once are published together, as other processes read the
    // window's entry whole.
    bool setWindowProperties(const QStringList &names, quint64 value);
    void removeWindowProperties(const QStringList &names);

    // From the owner's state: a hidden object is neither visible nor
    // minimised.
    bool isVisible() const;
    bool isMinimised() const;
    // Raises and activates a shown window. Neither ever shows a window or
    // changes its state: a hidden or minimised one stays so, as only the
    // owner decides what is shown.
    void bringToFront();
    // Keeps the window above the others from now on.
    void setTopmost();

    qint64 deliver(const WindowMessage &message);
    qint64 answer(WindowFrame::Query query);

    // This process's window of that handle, when the calling thread is the
    // one its messages are handled on; else null.
    static NativeWindow *local(WindowHandle handle);

private:
    WindowEntry m_entry;
    Handler m_handler;
};
