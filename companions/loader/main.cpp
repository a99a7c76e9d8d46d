// The loader: starts the workbench, newest installed version first, with the
// loader's own arguments (the file guard's verb passes
// "-ShowVaultryDeletedPage" this way).
#include "core/ORBCompanionPaths.h"
#include "core/ORBProduct.h"
#include "platform/PlatformNames.h"

#include <QCoreApplication>
#include <QProcess>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString program = PlatformNames::fileName(ORBProduct::ExecutableName);
    QString workbench =
        ORBCompanionPaths::NewestRunnableVersion(folder + QStringLiteral("/Channels/ORBHomePage"), program);
    if (workbench.isEmpty())
        workbench = folder + QLatin1Char('/') + program;
    return QProcess::startDetached(workbench, app.arguments().mid(1)) ? 0 : 1;
}
