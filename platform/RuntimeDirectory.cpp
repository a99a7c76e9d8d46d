#include "RuntimeDirectory.h"

#include "PlatformLog.h"
#include "PrivateDirectory.h"

#include <QDir>
#include <QProcessEnvironment>

#include <unistd.h>

namespace RuntimeDirectory {

namespace {

template<typename Lookup>
QString resolve(const Lookup &variable)
{
    const QString own = variable("ORB_RUNTIME_DIR");
    if (!own.isEmpty())
        return QDir::cleanPath(own);
    const QString xdg = variable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty())
        return QDir::cleanPath(xdg + QStringLiteral("/orb"));
    return QStringLiteral("/tmp/orb-%1").arg(::getuid());
}

} // namespace

QString path()
{
    return resolve([](const char *name) { return qEnvironmentVariable(name); });
}

QString pathFor(const QProcessEnvironment &environment)
{
    return resolve([&environment](const char *name) { return environment.value(QLatin1String(name)); });
}

QString ensure(const QString &subfolder, QString *errorString)
{
    QString error;
    const QString root = path();
    const QString folder = subfolder.isEmpty() ? root : root + QLatin1Char('/') + subfolder;
    // The root is checked on its own first: a sub-folder of a folder that
    // another user controls is never private, whatever its own mode says. A
    // folder found open is not closed and used: sockets or lock files that
    // others planted meanwhile would stay, and be trusted as the user's own.
    constexpr auto refuse = PrivateDirectory::WhenOpen::Refuse;
    if (PrivateDirectory::ensure(root, &error, refuse)
        && (subfolder.isEmpty() || PrivateDirectory::ensure(folder, &error, refuse)))
        return folder;
    qCWarning(lcPlatform).noquote() << "runtime folder refused:" << error;
    if (errorString)
        *errorString = error;
    return QString();
}

} // namespace RuntimeDirectory
