#include "PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace PrivateDirectory {

bool ensure(const QString &path, QString *errorString, WhenOpen whenOpen)
{
    auto fail = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return false;
    };

    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        // Born private: made open and closed after, the folder would be seen
        // open by a process of the same user starting at that moment, which
        // then refuses it. Another process may make it first; that is fine.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return fail(QStringLiteral("cannot create folder %1").arg(path));
        const bool made = ::mkdir(native.constData(), 0700) == 0;
        if (!made && errno != EEXIST)
            return fail(QStringLiteral("cannot create folder %1").arg(path));
        // The umask may have taken the user's own bits too.
        if ((made && ::chmod(native.constData(), 0700) != 0) || ::lstat(native.constData(), &st) != 0)
            return fail(QStringLiteral("cannot set the mode of folder %1").arg(path));
    }
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("folder %1 belongs to another user").arg(path));
    if ((st.st_mode & 077) == 0)
        return true;
    if (whenOpen == WhenOpen::Refuse)
        return fail(QStringLiteral("folder %1 is open to other users (mode %2), so files in it may not be the user's own;"
                                   " check it, then make it private with: chmod 700 %1")
                        .arg(path, QString::number(st.st_mode & 0777, 8)));
    if (::chmod(native.constData(), st.st_mode & 0700) != 0)
        return fail(QStringLiteral("folder %1 is open to other users").arg(path));
    return true;
}

} // namespace PrivateDirectory
