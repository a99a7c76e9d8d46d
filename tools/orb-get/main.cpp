/*
 * Forces UTF-8 for the locale, passes the arguments after the program name to DownloadCommand and
 * returns its exit code.
 */
#include "DownloadCommand.h"

#include <QCoreApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return DownloadCommand(out, err).run(app.arguments().mid(1));
}
