/*
 * Holds the single-instance mutex, creates the native window other programs find by its property,
 * and answers that window's messages from a table through dispatch().
 */
#include "CompanionRuntime.h"

#include "core/ORBCompanionNames.h"
#include "core/ORBWindowMessages.h"
#include "platform/NativeWindow.h"
#include "platform/NativeWindows.h"

#include <QApplication>
#include <QWidget>

CompanionRuntime::CompanionRuntime(const QString &mutexName, const QString &windowProperty, QWidget *window)
    : QObject(window)
{
    // A second instance returns here without a window or handlers; the caller checks
    // isFirstInstance() and leaves.
    m_firstInstance = !NamedMutex::exists(mutexName) && m_mutex.create(mutexName);
    if (!m_firstInstance)
        return;
    m_window = new NativeWindow(window, [this](const WindowMessage &message, qint64 *result) {
        return dispatch(message, result);
    });
    m_window->setWindowProperty(windowProperty, m_window->handle());
    handle(ORBWindowMessage::ExitRequest, [](const WindowMessage &) {
        // Queued, so the application quits only after this message has been answered.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return qint64(1);
    });
}

bool CompanionRuntime::dispatch(const WindowMessage &message, qint64 *result)
{
    const auto handler = m_handlers.constFind(message.message);
    // A message without a handler returns false and leaves the result untouched.
    if (handler == m_handlers.constEnd())
        return false;
    *result = (*handler)(message);
    return true;
}

bool CompanionRuntime::postToWorkbench(quint32 message, quint64 wParam, qint64 lParam)
{
    // False when no window carries the workbench's property or the post fails; the post does not
    // wait for an answer.
    const WindowHandle workbench = NativeWindows::find(ORBCompanion::MainWindowProperty);
    return workbench && NativeWindows::post(workbench, WindowMessage::plain(message, wParam, lParam));
}
