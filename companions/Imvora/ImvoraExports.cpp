// The image viewer's only export, resolved by name by the channel pages.
#include "Imvora.h"
#include "ImvoraWindow.h"

#include <QString>
#include <QUrl>

extern "C" __attribute__((visibility("default"))) void showNetImage(const char *url)
{
    auto *window = new ImvoraWindow(QUrl(QString::fromUtf8(url)));
    window->show();
    window->raise();
    window->activateWindow();
}
