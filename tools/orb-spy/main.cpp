#include "SpyTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return SpyTool(out, err).run(application.arguments().mid(1));
}
