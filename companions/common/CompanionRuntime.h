#pragma once

#include "platform/NamedMutex.h"
#include "platform/WindowMessage.h"

#include <QHash>
#include <QObject>

#include <functional>

class NativeWindow;
class QWidget;

// What every companion program does the same way: one instance per user, held
// by its mutex; a window the workbench finds by its property; a table of the
// window messages it answers; and the exit request that every companion with
// a window honours.
class CompanionRuntime : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<qint64(const WindowMessage &message)>;

    // window may be hidden; it is what other programs see of the companion.
    CompanionRuntime(const QString &mutexName, const QString &windowProperty, QWidget *window);

    // False when another instance already held the mutex: this one should go.
    bool isFirstInstance() const { return m_firstInstance; }

    void handle(quint32 message, Handler handler) { m_handlers.insert(message, std::move(handler)); }

    // Posts to the workbench's main window; false when it is not there.
    static bool postToWorkbench(quint32 message, quint64 wParam = 0, qint64 lParam = 0);

private:
    bool dispatch(const WindowMessage &message, qint64 *result);

    NamedMutex m_mutex;
    bool m_firstInstance = false;
    NativeWindow *m_window = nullptr;
    QHash<quint32, Handler> m_handlers;
};
