#include "ServiceProgram.h"
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // First, before any thread exists, so that every thread inherits the
    // blocked termination signals.
    TerminationWatcher termination;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ServiceProgram(out, err, termination).run(app.arguments().mid(1));
}
