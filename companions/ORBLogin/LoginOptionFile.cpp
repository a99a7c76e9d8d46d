/*
 * Keeps the login options in an INI file in the given folder. The last user, remember-password and
 * auto-login settings persist there, while the signed-in user lives only in memory. Each change is
 * synced to the file as it is made.
 */
#include "LoginOptionFile.h"

#include "core/ORBAppFiles.h"

#include <QDir>
#include <QFile>

namespace {
const QString LastUserKey = QStringLiteral("Login/LastUser");
const QString RememberKey = QStringLiteral("Login/RememberPassword");
const QString AutoLoginKey = QStringLiteral("Login/AutoLogin");
} // namespace

LoginOptionFile::LoginOptionFile(const QString &folder)
    : m_file(folder + QLatin1Char('/') + FileName, QSettings::IniFormat)
{
}

QString LoginOptionFile::currentUserName() const
{
    return m_currentUser;
}

// A picture "100.png" in the avatar folder wins; else the user's own.
QString LoginOptionFile::currentUserIconPath() const
{
    // With no one signed in, there is no icon to look up.
    if (m_currentUser.isEmpty())
        return {};
    const QString folder = ORBAppFiles::userDataFolder() + QStringLiteral("HeadImage/");
    QDir().mkpath(folder);
    for (const QString &name : QStringList{QStringLiteral("100.png"), m_currentUser + QStringLiteral(".png")}) {
        // A name containing a slash is skipped, so a user name cannot point outside the avatar
        // folder.
        if (!name.contains(QLatin1Char('/')) && QFile::exists(folder + name))
            return folder + name;
    }
    return {};
}

bool LoginOptionFile::rememberPassword() const
{
    return m_file.value(RememberKey, false).toBool();
}

bool LoginOptionFile::autoLogin() const
{
    return m_file.value(AutoLoginKey, false).toBool();
}

QString LoginOptionFile::lastUserName() const
{
    return m_file.value(LastUserKey).toString();
}

void LoginOptionFile::setSignedIn(const QString &userName)
{
    m_currentUser = userName;
    m_file.setValue(LastUserKey, userName);
    m_file.sync();
}

void LoginOptionFile::setSignedOut()
{
    // Only the in-memory user is cleared; the last user name stays in the file.
    m_currentUser.clear();
}

void LoginOptionFile::setRemembered(const QString &userName, bool remember, bool autoLogin)
{
    m_file.setValue(LastUserKey, userName);
    m_file.setValue(RememberKey, remember);
    // Signing in unattended needs the remembered ticket.
    m_file.setValue(AutoLoginKey, remember && autoLogin);
    m_file.sync();
}
