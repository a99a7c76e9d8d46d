/*
 * Decides how the workbench starts, in a fixed order. Install and uninstall do their work and
 * return 0. Force and crash-log starts first end other instances and wait for the single-instance
 * mutex to disappear. Software-manager and file-guard requests go to a running instance when one
 * exists. What is left either hands over to a visible running instance or reaches runNormally,
 * which claims the mutex, creates the main window and runs the event loop. Running instances are
 * found by the named mutex and by a window property, and ended by executable name.
 */
#include "ORBStartup.h"

#include "core/ORBCompanionNames.h"
#include "core/ORBCompanions.h"
#include "core/ORBDebugUtils.h"
#include "core/ORBInstaller.h"
#include "core/ORBMutexUtils.h"
#include "core/ORBProcessUtils.h"
#include "core/ORBProduct.h"
#include "core/ORBSystemVersion.h"
#include "core/ORBUserDataLogUtils.h"
#include "core/ORBWindowMessages.h"
#include "core/ORBWindowUtils.h"
#include "platform/NativeWindows.h"
#include "shell/ORBMainWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <QTranslator>

namespace {

// How long the show request to a visible instance may block. Its result is not checked, so this
// start ends either way.
constexpr int kHandOverTimeoutMs = 3000;
// With the 10 s limit, this allows at most about 1000 checks of the mutex.
constexpr int kMutexPollMs = 10;
// A holder that is not a workbench cannot be ended by name; past this the
// start goes on and treats it as a running instance.
constexpr int kMutexWaitLimitMs = 10000;

// By base name from the current folder, as the translations are shipped; a
// missing file (the usual case) costs one look, not the loader's search
// through every suffix.
void installTranslator(QTranslator *translator, const QString &baseName)
{
    const QString file = baseName + QStringLiteral(".qm");
    if (QFile::exists(file) && translator->load(file))
        QCoreApplication::installTranslator(translator);
}

} // namespace

ORBStartup::ORBStartup(QApplication &application, const QStringList &arguments)
    : m_application(application), m_commandLine(arguments), m_applicationFolder(QCoreApplication::applicationDirPath())
{
}

int ORBStartup::run()
{
    // Only logged; a PATH without the common folder does not stop the start.
    if (!qEnvironmentVariable("PATH").contains(QLatin1String("ORB/4.0/Common"), Qt::CaseInsensitive))
        ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("环境变量不包含公共目录"));

    const QString locale = QLocale::system().name();
    // Both translators are locals of run(), which includes the event loop inside runNormally, so
    // they stay alive as long as they are installed.
    QTranslator qtTranslator;
    QTranslator orbTranslator;
    installTranslator(&qtTranslator, QStringLiteral("qt_") + locale);
    installTranslator(&orbTranslator, QStringLiteral("ORB_") + locale);
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);

    if (m_commandLine.HasArgument(OrbCommandWord::Install)) {
        ORBDebugUtils::traceLog(QStringLiteral("orb install"));
        ORBInstaller::install(m_applicationFolder);
        return 0;
    }
    if (m_commandLine.HasArgument(OrbCommandWord::Uninstall)) {
        ORBInstaller::uninstall();
        return 0;
    }
    // Ending the others here means handOverToRunningInstance later finds no instance to hand over
    // to.
    if (m_commandLine.HasArgument(OrbCommandWord::Force))
        killOtherInstancesAndWait();
    // Returns only when the request was dealt with. A knowledge search with no running instance
    // falls through to the normal start, which sends it to its own window.
    if (m_commandLine.HasArgument(OrbCommandWord::PakmonParam) && forwardToSoftwareManager())
        return 0;
    if (m_commandLine.HasArgument(OrbCommandWord::ShowVaultryDeletedPage) && showFileGuardPageOfRunningInstance())
        return 0;
    // Matched with contains on the first argument rather than HasArgument, so the word may be part
    // of a longer first argument.
    if (m_commandLine.firstArgument().contains(OrbCommandWord::SendCrashLog))
        killOtherInstancesAndWait();
    if (handOverToRunningInstance())
        return 0;
    return runNormally();
}

bool ORBStartup::forwardToSoftwareManager()
{
    const QString parameter = m_commandLine.pakmonParameter();
    if (ORBCommandLine::isKnowledgeSearch(parameter)) {
        // Without a running instance the normal start hands the search to
        // its own window.
        if (!ORBMutexUtils::mutexExists(ORBCompanion::SingleInstanceMutex))
            return false;
        SendCopyData(FindWindowByProp(ORBCompanion::MainWindowProperty), 0, ORBCommandLine::knowledgeRequest(parameter),
                     false);
        return true;
    }
    // Any other parameter starts the software manager as a companion and ends this start, whether
    // or not an instance runs.
    ORBCompanions::StartPakmon(m_applicationFolder, parameter);
    ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("启动软件管家"), QStringLiteral("外部调用"));
    return true;
}

bool ORBStartup::showFileGuardPageOfRunningInstance()
{
    if (!ORBMutexUtils::mutexExists(ORBCompanion::SingleInstanceMutex))
        return false;
    const WindowHandle fileGuard = FindWindowByProp(ORBCompanion::FileGuardProperty);
    // False when no file-guard window is found or the post fails, so run() goes on to the later
    // checks.
    return fileGuard && NativeWindows::post(fileGuard, WindowMessage::plain(ORBWindowMessage::FileGuardDeletedPage));
}

bool ORBStartup::handOverToRunningInstance()
{
    // With the mutex held and a visible window, the window is shown and the start ends. With a
    // hidden window or no window, instances are ended by name. In every case except the visible
    // one, false is returned so a fresh start proceeds.
    if (ORBMutexUtils::mutexExists(ORBCompanion::SingleInstanceMutex)) {
        const WindowHandle running = FindWindowByProp(ORBCompanion::MainWindowProperty);
        if (running) {
            // Whether it was visible is asked first: an instance that only
            // runs hidden (or does not answer) is replaced, one the user sees
            // is brought to the front.
            if (NativeWindows::isVisible(running)) {
                NativeWindows::send(running, WindowMessage::plain(ORBWindowMessage::ShowMainWindow), kHandOverTimeoutMs);
                ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("显示主窗口"),
                                                                     QStringLiteral("快捷方式"));
                return true;
            }
            KillProcessesByName(ORBProduct::ExecutableName);
            ORBDebugUtils::traceLog(QStringLiteral("findMutex::killProcess 0"));
        } else {
            KillProcessesByName(ORBProduct::ExecutableName);
            ORBDebugUtils::traceLog(QStringLiteral("findMutex::killProcess 1"));
        }
    }
    // Also ends an instance that runs without holding the mutex.
    if (ProcessExists(ORBProduct::ExecutableName)) {
        KillProcessesByName(ORBProduct::ExecutableName);
        ORBDebugUtils::traceLog(QStringLiteral("ORBProcessFunc::isProcessRunning killProcess"));
    }
    return false;
}

// Ends every process with the executable name, then polls every 10 ms until the mutex is gone or
// 10 s pass. On timeout the start simply continues.
void ORBStartup::killOtherInstancesAndWait()
{
    KillProcessesByName(ORBProduct::ExecutableName);
    const QDeadlineTimer limit(kMutexWaitLimitMs);
    while (ORBMutexUtils::mutexExists(ORBCompanion::SingleInstanceMutex) && !limit.hasExpired())
        QThread::msleep(kMutexPollMs);
}

int ORBStartup::runNormally()
{
    // The mutex object lives until runNormally returns, which spans the whole event loop.
    ORBMutexUtils mutex;
    mutex.createMutex(ORBCompanion::SingleInstanceMutex);
    ORBSystemVersion::read();
    AllowMessages(ORBWindowMessage::FirstAccepted, ORBWindowMessage::LastAccepted);

    QApplication::setApplicationDisplayName(ORBProduct::DisplayName);
    auto *window = new ORBMainWindow;
    window->setWindowTitle(ORBProduct::DisplayName);
    window->initialize();

    // The first matching branch wins. Autorun needs an exact match, while the other words match by
    // prefix or containment. The pakmon and file-guard branches neither show nor hide the window.
    const QString first = m_commandLine.firstArgument();
    if (m_commandLine.hasFirstArgument() && first == OrbCommandWord::AutoRun) {
        window->hide();
    } else if (first.contains(OrbCommandWord::SendCrashLog)) {
        ORBUserDataLogUtils::instance().recordAutomaticEvent(QStringLiteral("ORB程序崩溃"),
                                                             m_commandLine.crashDetail());
        window->show();
    } else if (first.startsWith(OrbCommandWord::PakmonParam)) {
        const QString parameter = m_commandLine.pakmonParameter();
        if (ORBCommandLine::isKnowledgeSearch(parameter))
            SendCopyData(window->nativeHandle(), 0, ORBCommandLine::knowledgeRequest(parameter), false);
    } else if (m_commandLine.HasArgument(OrbCommandWord::ShowVaultryDeletedPage)) {
        // The file guard is a library of its own; where it is installed, its
        // window takes the request.
        if (const WindowHandle fileGuard = FindWindowByProp(ORBCompanion::FileGuardProperty))
            NativeWindows::post(fileGuard, WindowMessage::plain(ORBWindowMessage::FileGuardDeletedPage));
    } else if (first.startsWith(OrbCommandWord::Hide) || first.startsWith(OrbCommandWord::HideBare)) {
        window->hide();
    } else {
        window->show();
    }

    // From here on, closing the main window no longer ends the event loop, so the process keeps
    // running with its window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    if (m_commandLine.HasArgument(OrbCommandWord::SetMultiOption))
        NativeWindows::post(window->nativeHandle(), WindowMessage::plain(ORBWindowMessage::OpenOptions, 3));
    const int result = QApplication::exec();
    // The log upload gets a bounded flush time after the loop ends, before the window is deleted
    // and the exit code returned.
    ORBUserDataLogUtils::instance().finishUpload(ORBUserDataLogUtils::ExitFlushTimeoutMs);
    delete window;
    return result;
}
