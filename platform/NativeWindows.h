#pragma once

#include "WindowClient.h"
#include "WindowEntry.h"

#include <QString>
#include <QVector>

// Finding the user's windows and talking to them, whichever process owns
// them. A message to a window of the calling process, from the thread its
// messages are handled on, never leaves the process: a posted one is queued
// through the event loop, a sent one is handled before the call returns.
// From any other thread it goes through the window's socket, with the same
// time-out as for other processes.
namespace NativeWindows {

// No search gives more windows than this.
constexpr int MaxSearchResults = 2048;

// Windows whose property of that name is non-zero, in creation order, at
// most MaxSearchResults.
QVector<WindowHandle> findAll(const QString &propertyName);
// The first of them, 0 when there is none.
WindowHandle find(const QString &propertyName);
// Every live window, in creation order.
QVector<WindowEntry> list();

bool isWindow(WindowHandle window);
// 0 when the window is gone.
qint64 processId(WindowHandle window);
quint64 property(WindowHandle window, const QString &name);

bool post(WindowHandle window, const WindowMessage &message);
SendResult send(WindowHandle window, const WindowMessage &message, int timeoutMs);

// Answered by the owning process from the window's state, within timeoutMs;
// false when the window is gone or does not answer.
bool isVisible(WindowHandle window, int timeoutMs = 1000);
bool isMinimised(WindowHandle window, int timeoutMs = 1000);
// Raise and activate a shown window, or keep a window above the others;
// neither shows a hidden window nor restores a minimised one. True when the
// window exists.
bool bringToFront(WindowHandle window, int timeoutMs = 1000);
bool setTopmost(WindowHandle window, int timeoutMs = 1000);

} // namespace NativeWindows
