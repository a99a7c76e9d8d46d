#include "CrashHandler.h"

#include "LocalTimeOffsets.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CrashHandler {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathLength = 4096;
constexpr int kMaxArguments = 16;
constexpr size_t kEnvironmentBytes = 64 * 1024;
constexpr int kMaxEnvironment = 1024;
// How far ahead the local time of a crash is known to the second; after
// that the last offset holds.
constexpr int kLocalTimeYears = 10;

// Everything the handler uses, made before any fault.
struct Prepared
{
    char dumpFolder[kPathLength] = {};
    char namePrefix[kPathLength] = {};
    bool fullDump = false;
    char reporter[kPathLength] = {};
    char arguments[kMaxArguments][kPathLength] = {};
    int argumentCount = 0;
    // The reporter's environment: this process's, as it was at install
    // (the product never changes it later), kept where a corrupted heap
    // cannot reach it.
    char environmentText[kEnvironmentBytes] = {};
    char *environment[kMaxEnvironment + 1] = {};
    LocalTimeOffsets localTime;
};

Prepared g_prepared;
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;
char g_dumpPath[kPathLength];
char g_dumpArgument[kPathLength + 16];

void copyTo(char *target, size_t size, const QByteArray &text)
{
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// Plain string building, as snprintf is not safe inside a signal handler.
class Line
{
public:
    Line(char *buffer, size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    Line &text(const char *text)
    {
        while (*text && m_length + 1 < m_size)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = '\0';
        return *this;
    }

    Line &number(unsigned long long value, unsigned base = 10, int width = 0)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value && count < 32);
        while (count < width && count < 32)
            digits[count++] = '0';
        while (count > 0 && m_length + 1 < m_size)
            m_buffer[m_length++] = digits[--count];
        m_buffer[m_length] = '\0';
        return *this;
    }

    size_t length() const { return m_length; }

private:
    char *m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void civilDate(long long days, int *year, unsigned *month, unsigned *day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = int(yearOfEra + era * 400 + (*month <= 2));
}

void appendLocalTime(Line &line)
{
    const time_t now = ::time(nullptr);
    const long long local = (long long)now + g_prepared.localTime.offsetAt(now);
    const long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const long long seconds = local - days * 86400;
    int year = 0;
    unsigned month = 0, day = 0;
    civilDate(days, &year, &month, &day);
    line.number(unsigned(year)).text("-").number(month, 10, 2).text("-").number(day, 10, 2).text(" ");
    line.number(seconds / 3600, 10, 2).text("-").number(seconds / 60 % 60, 10, 2).text("-").number(seconds % 60, 10, 2);
}

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

bool copyFile(int fd, const char *source)
{
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
        if (::write(fd, buffer, size_t(got)) != got)
            break;
    }
    ::close(in);
    return got == 0;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool writeDump(int signal, const siginfo_t *info)
{
    ::mkdir(g_prepared.dumpFolder, 0700);
    Line path(g_dumpPath, sizeof g_dumpPath);
    path.text(g_prepared.dumpFolder).text("/").text(g_prepared.namePrefix);
    appendLocalTime(path);
    path.text(".dmp");

    const int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    char header[512];
    Line line(header, sizeof header);
    line.text("ORB crash dump\nkind: ").text(g_prepared.fullDump ? "full" : "normal");
    line.text("\nsignal: ").number(unsigned(signal)).text(" ").text(signalName(signal));
    line.text("\naddress: 0x").number(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
    line.text("\nprocess: ").number(unsigned(::getpid()));
    line.text("\nthread: ").number(unsigned(::syscall(SYS_gettid))).text("\n\nstack of the faulting thread:\n");
    writeText(fd, header);
    void *frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, fd);
    writeText(fd, "\nmodules:\n");
    bool complete = copyFile(fd, "/proc/self/maps");
    if (g_prepared.fullDump) {
        writeText(fd, "\nstatus:\n");
        complete = copyFile(fd, "/proc/self/status") && complete;
    }
    return ::close(fd) == 0 && complete;
}

void startReporter()
{
    Line argument(g_dumpArgument, sizeof g_dumpArgument);
    argument.text("/dumpfile:").text(g_dumpPath);
    char *argv[kMaxArguments + 3] = {};
    int count = 0;
    argv[count++] = g_prepared.reporter;
    for (int i = 0; i < g_prepared.argumentCount; ++i)
        argv[count++] = g_prepared.arguments[i];
    argv[count++] = g_dumpArgument;
    // Not fork(): glibc's fork runs its atfork handlers, which take malloc's
    // locks, and a process that crashed inside malloc holds one of them for
    // good. vfork runs no handlers and copies nothing; the child only makes
    // system calls until execve. The crash signal is blocked while this
    // handler runs, and execve would hand that mask on to the reporter.
    const pid_t child = ::vfork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        ::execve(g_prepared.reporter, argv, g_prepared.environment);
        ::_exit(127);
    }
}

void onFault(int signal, siginfo_t *info, void *)
{
    // From here the process is going: a second fault, while dumping or on
    // another thread, takes the default action at once.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int each : kSignals)
        ::sigaction(each, &defaultAction, nullptr);
    if (!g_crashing.test_and_set()) {
        if (writeDump(signal, info) && !g_prepared.fullDump && g_prepared.reporter[0])
            startReporter();
    }
    // Blocked until the handler returns, the signal then ends the process
    // the usual way.
    ::raise(signal);
}

void prepareEnvironment()
{
    size_t used = 0;
    int count = 0;
    for (char **variable = environ; *variable && count < kMaxEnvironment; ++variable) {
        const size_t size = std::strlen(*variable) + 1;
        if (used + size > kEnvironmentBytes)
            continue;
        char *copy = g_prepared.environmentText + used;
        std::memcpy(copy, *variable, size);
        g_prepared.environment[count++] = copy;
        used += size;
    }
    g_prepared.environment[count] = nullptr;
}

} // namespace

void install(const Settings &settings)
{
    copyTo(g_prepared.dumpFolder, kPathLength, QFile::encodeName(settings.dumpFolder));
    copyTo(g_prepared.namePrefix, kPathLength, QFile::encodeName(settings.namePrefix));
    g_prepared.fullDump = settings.fullDump;
    copyTo(g_prepared.reporter, kPathLength, QFile::encodeName(settings.reporter));
    g_prepared.argumentCount = std::min(int(settings.reporterArguments.size()), kMaxArguments);
    for (int i = 0; i < g_prepared.argumentCount; ++i)
        copyTo(g_prepared.arguments[i], kPathLength, settings.reporterArguments.at(i).toLocal8Bit());

    prepareEnvironment();
    g_prepared.localTime.prepare(::time(nullptr), kLocalTimeYears);

    // The first backtrace loads the unwinder, which allocates: do it now.
    void *frame = nullptr;
    ::backtrace(&frame, 1);

    // A stack overflow leaves no stack to run the handler on.
    static char alternateStack[64 * 1024];
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace CrashHandler
