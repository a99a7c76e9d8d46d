#include "ZipTool.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Entry names are Unicode: read and print them as UTF-8 whatever the
    // locale says.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ZipTool(out, err).run(app.arguments().mid(1));
}
