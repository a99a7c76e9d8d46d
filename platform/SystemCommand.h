#pragma once

#include <QtGlobal>

class QWidget;

// What the system does with a window-menu command (WM_SYSCOMMAND) that a
// window leaves to it, acted out on the widget the way the desktop's window
// manager would.
namespace SystemCommand {

// The commands' codes; the low four bits of a code are the system's own.
constexpr quint64 Size = 0xF000;
constexpr quint64 Move = 0xF010;
constexpr quint64 Minimize = 0xF020;
constexpr quint64 Maximize = 0xF030;
constexpr quint64 Close = 0xF060;
constexpr quint64 Restore = 0xF120;

constexpr quint64 code(quint64 wParam) { return wParam & 0xFFF0; }

// Restore, minimise, maximise and close act on the widget; move and size
// hand the window to the window manager to be moved or sized (a fixed-size
// window is not sized). False for a command that has no meaning here.
bool applyDefault(QWidget *window, quint64 wParam);

} // namespace SystemCommand
