/*
 * Resolves the full path of the engine library and throws when no file is found there.
 * getEngineFileName tries the given name, then the stored name, then the library beside this
 * module; if that file is missing, it falls back to the environment variable. The resolved path is
 * made absolute and uses native separators. The destructor releases an engine interface if one is
 * held.
 */
#include "CQuireEngineUtils.h"

#include "ArchiveLog.h"
#include "QuireException.h"
#include "platform/PlatformNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace quire {

namespace {

const QString EngineLibrary = QStringLiteral("QuireEngine.dll");
const char EnvironmentVariable[] = "QuireEngine";

// An empty path stays empty, so an unset fallback stays missing instead of turning into the
// current folder.
QString normalised(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::toNativeSeparators(QFileInfo(PlatformNames::fileName(path)).absoluteFilePath());
}

// The folder of the module this code runs in: a shared library when the
// locator was built into one, else the program.
QString moduleFolder()
{
    Dl_info info{};
    // dladdr on this function's own address names the loaded module that contains it. Only a name
    // ending in .so or containing ".so." counts as a shared library.
    if (::dladdr(reinterpret_cast<void *>(&moduleFolder), &info) && info.dli_fname) {
        const QFileInfo module(QString::fromLocal8Bit(info.dli_fname));
        if (module.suffix() == QLatin1String("so") || module.fileName().contains(QLatin1String(".so.")))
            return module.absolutePath();
    }
    return QCoreApplication::applicationDirPath();
}

} // namespace

CQuireEngineUtils::CQuireEngineUtils(const QString &engineFileName)
    : m_engineFileName(engineFileName)
{
}

CQuireEngineUtils::~CQuireEngineUtils()
{
    if (m_engine)
        m_engine->release();
}

QString CQuireEngineUtils::getEngineFileName(const QString &name) const
{
    QString path;
    // isNull, not isEmpty: a non-null empty name counts as given. It normalises to empty, fails
    // the existence check and moves on to the environment variable.
    if (!name.isNull())
        path = normalised(name);
    else if (!m_engineFileName.isEmpty())
        path = m_engineFileName;
    else
        path = moduleFolder() + QLatin1Char('/') + PlatformNames::fileName(EngineLibrary);

    if (!QFileInfo::exists(path)) {
        qCWarning(lcArchive).noquote() << "QuireEngine dll not exist :" << path;
        // The environment variable replaces the first choice only when that file is missing. If
        // the variable is unset, the path becomes empty and the check below throws.
        path = qEnvironmentVariable(EnvironmentVariable);
        qCWarning(lcArchive).noquote() << "Try QuireEngine in environment Config";
    }
    path = normalised(path);
    qCDebug(lcArchive).noquote() << "Use QuireEngine :" << path;

    if (!QFileInfo::exists(path)) {
        qCCritical(lcArchive).noquote() << "QuireEngine dll not exist :" << path;
        throw QuireException(QStringLiteral("Platform engine file %1 does not exist").arg(path));
    }
    return path;
}

} // namespace quire
