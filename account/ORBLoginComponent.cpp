/*
 * Finds the login component's shared library, resolves its four exports and keeps the three
 * objects they return for the whole process. instance() builds the single component on first use,
 * so the search and load happen once. release hands the objects back and clears every pointer,
 * after which the accessors return null.
 */
#include "ORBLoginComponent.h"

#include "AccountLog.h"
#include "core/ORBRegistryRoots.h"
#include "platform/PlatformNames.h"
#include "platform/RegistrySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

namespace {

// Returns the cleaned path only when something exists there, so callers can chain searches on an
// empty result.
QString existing(const QString &path)
{
    return QFile::exists(path) ? QDir::cleanPath(path) : QString();
}

// base + "Core/" + version + "/Service/", as the install tree lays it out.
QString inCoreFolder(const QString &base, const QString &fileName)
{
    // Uses the installed version from the registry, or "1" when none is recorded.
    const QString version =
        RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::VersionValue, QStringLiteral("1")).toString();
    return existing(base + QStringLiteral("/Core/") + version + QStringLiteral("/Service/") + fileName);
}

} // namespace

QString ORBLoginComponent::libraryPath(const QString &applicationFolder)
{
    const QString folder = QDir::fromNativeSeparators(applicationFolder);
    const QString fileName = PlatformNames::fileName(ORBLoginApi::LibraryName);
    QString path = existing(folder + QLatin1Char('/') + fileName);
    if (path.isEmpty())
        path = existing(folder + QStringLiteral("/../Service/") + fileName);
    if (path.isEmpty())
        path = inCoreFolder(folder + QStringLiteral("/../.."), fileName);
    if (path.isEmpty()) {
        const QString installPath =
            RegistrySettings(ORBRegistryRoots::Root).value(ORBRegistryRoots::PathValue, QString()).toString();
        if (!installPath.isEmpty())
            path = inCoreFolder(QDir::fromNativeSeparators(installPath), fileName);
    }
    return path;
}

ORBLoginComponent &ORBLoginComponent::instance()
{
    static ORBLoginComponent component;
    return component;
}

ORBLoginComponent::ORBLoginComponent()
{
    const QString path = libraryPath(QCoreApplication::applicationDirPath());
    if (path.isEmpty()) {
        qCWarning(lcAccount) << "no login component; signing in is off";
        return;
    }
    // The QLibrary object is not kept. QLibrary does not unload on destruction, so the resolved
    // functions stay callable.
    QLibrary library(path);
    const auto getLogin = reinterpret_cast<GetLoginIntfFunction>(library.resolve("getLoginIntf"));
    const auto getOptions = reinterpret_cast<GetLoginOptionIntfFunction>(library.resolve("getLoginOptionIntf"));
    const auto getSso = reinterpret_cast<GetSSOIntfFunction>(library.resolve("getSSOIntf"));
    m_release = reinterpret_cast<ReleaseFunction>(library.resolve("release"));
    // All four exports are required; if any is missing, no object is fetched and isLoaded stays
    // false.
    if (!getLogin || !getOptions || !getSso || !m_release) {
        qCWarning(lcAccount) << "the login component" << path << "lacks its exports:" << library.errorString();
        // Cleared so that release() never calls into a component whose objects were never fetched.
        m_release = nullptr;
        return;
    }
    m_login = getLogin();
    m_options = getOptions();
    m_sso = getSso();
}

int ORBLoginComponent::loginState() const
{
    // Without the component the state reads as LoggedOut.
    return m_login ? m_login->loginState() : ORBLoginApi::LoggedOut;
}

void ORBLoginComponent::release()
{
    if (m_release)
        m_release();
    // Clearing the pointers makes later calls see an unloaded component instead of objects already
    // handed back.
    m_login = nullptr;
    m_options = nullptr;
    m_sso = nullptr;
    m_release = nullptr;
}
