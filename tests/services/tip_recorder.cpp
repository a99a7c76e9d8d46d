// Stands in for the tip program: records the arguments it was started with
// as a JSON array in "$ORB_TIP_RECORD_DIR/<pid>.json".
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

int main(int argc, char *argv[])
{
    QJsonArray arguments;
    // Taken as the bytes the kernel handed over, read as UTF-8, so that
    // nothing of this program's locale can change them.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    QSaveFile file(QDir(qEnvironmentVariable("ORB_TIP_RECORD_DIR"))
                       .filePath(QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".json")));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(arguments).toJson()) > 0 && file.commit()
               ? 0
               : 1;
}
