// Tiplark, the tip program: shows one notification popup per start. Its five
// arguments ("Type:%1", "Title:%1", "Content:%1", "ShowTime:%1", "ID:%1",
// each in double quotes, quotes of a value written as \") are built by the
// workbench's popup launcher; several running at once stack upwards.
#include "TipPopup.h"
#include "TipStack.h"
#include "services/ORBTipRequest.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto request = ORBTipRequest::fromArguments(app.arguments().mid(1));
    if (!request) {
        QTextStream(stderr) << "Usage: Tiplark \"Type:N\" \"Title:TEXT\" \"Content:TEXT\" \"ShowTime:MS\" \"ID:N\"\n";
        return 2;
    }
    TipStack stack(TipStack::defaultFolder());
    TipPopup popup(*request, &stack);
    QObject::connect(&popup, &TipPopup::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    popup.showInCorner();
    return app.exec();
}
