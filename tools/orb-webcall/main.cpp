#include "WebCallTool.h"

#include "core/ORBFileTrace.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Answers are printed as UTF-8 whatever the locale says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    ORBFileTrace::instance().start();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return WebCallTool(out, err).run(app.arguments().mid(1));
}
