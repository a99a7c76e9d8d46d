/*
 * Carries out a window-menu command's default action on a widget, matching the code with its low
 * four bits masked, so 0xF012 is treated as Move.
 */
#include "SystemCommand.h"

#include <QWidget>
#include <QWindow>

namespace SystemCommand {

bool applyDefault(QWidget *window, quint64 wParam)
{
    QWindow *handle = window->windowHandle();
    switch (code(wParam)) {
    case Restore:
        window->showNormal();
        return true;
    case Minimize:
        window->showMinimized();
        return true;
    case Maximize:
        window->showMaximized();
        return true;
    case Close:
        window->close();
        return true;
    case Move:
        // Without a native window the command still counts as handled.
        if (handle)
            handle->startSystemMove();
        return true;
    case Size:
        // A window whose minimum and maximum sizes match is never resized; resizing starts from
        // the bottom-right corner.
        if (handle && window->minimumSize() != window->maximumSize())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return true;
    default:
        return false;
    }
}

} // namespace SystemCommand
