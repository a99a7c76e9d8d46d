/*
 * Writes the process-wide trace. start reads the trace level from the registry's Debug key and,
 * when the log folder exists, names a log file after the start time. write formats each message
 * with the time, level, source file and line, sends it to the "orb.trace" category and appends it
 * to that file. One mutex guards the level and the file name and serializes writes, so lines from
 * different threads never interleave.
 */
#include "ORBFileTrace.h"

#include "ORBRegistryRoots.h"
#include "VRegisterKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace {

// Stands where a Windows build writes to the debugger: silent unless someone
// asks for it with QT_LOGGING_RULES="orb.trace.debug=true".
Q_LOGGING_CATEGORY(lcTrace, "orb.trace", QtInfoMsg)

struct LocalTime
{
    // Broken-down local time plus the milliseconds that std::tm cannot hold.
    std::tm fields {};
    int milliseconds = 0;
};

LocalTime localTimeNow()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    LocalTime time;
    localtime_r(&now.tv_sec, &time.fields);
    // Turns nanoseconds into whole milliseconds: 123456789 ns gives 123.
    time.milliseconds = int(now.tv_nsec / 1000000);
    return time;
}

int readTraceLevel()
{
    VRegisterKey key;
    // Dereferences the parse result directly, so ORBRegistryRoots::Debug must be a path that parse
    // accepts.
    const RegistryPath debugKey = *RegistryPath::parse(ORBRegistryRoots::Debug);
    // Gives -1 when the Debug key or its TraceLevel value cannot be read; write then drops every
    // non-negative level.
    if (key.create(debugKey.hive, debugKey.key) != RegistryStatus::Success)
        return -1;
    quint32 level = 0;
    if (key.queryDWordValue(ORBRegistryRoots::TraceLevelValue, &level) != RegistryStatus::Success)
        return -1;
    return int(level);
}

} // namespace

ORBFileTrace &ORBFileTrace::instance()
{
    static ORBFileTrace trace;
    return trace;
}

void ORBFileTrace::start(const QString &logFolder)
{
    // An empty folder argument means "log" beside the executable.
    const QString folder =
        logFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/log") : logFolder;
    const int level = readTraceLevel();

    QByteArray fileName;
    // The folder is not created; when it is missing, the file name stays empty and lines go only
    // to the category.
    if (QDir(folder).exists()) {
        const LocalTime start = localTimeNow();
        char name[64];
        // Fourteen digits from year to second, in the form yyyyMMddhhmmss.log, so two starts in
        // the same second share one file.
        std::snprintf(name, sizeof name, "%4d%02d%02d%02d%02d%02d.log", start.fields.tm_year + 1900,
                      start.fields.tm_mon + 1, start.fields.tm_mday, start.fields.tm_hour, start.fields.tm_min,
                      start.fields.tm_sec);
        fileName = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    // The registry and folder checks run before the lock, and only the two assignments are
    // guarded.
    QMutexLocker lock(&m_mutex);
    m_level = level;
    m_fileName = fileName;
}

void ORBFileTrace::write(int level, const char *sourceFile, int line, const char *format, ...)
{
    QMutexLocker lock(&m_mutex);
    // Writes levels up to the configured one: with m_level 3, levels 0 to 3 pass and 4 is dropped.
    if (m_level < level)
        return;

    // Longer messages are cut to the buffer, as the line format promises.
    char message[MessageBufferSize];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts the message at MessageBufferSize - 1 characters and always ends it with a
    // terminator.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    const LocalTime now = localTimeNow();
    char text[LineBufferSize];
    // The line reads "hh:mm:ss:mmm level file( line ) message", with "NULL" for a missing source
    // file; the whole line is cut the same way at LineBufferSize.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d %d %s( %d ) %s", now.fields.tm_hour, now.fields.tm_min,
                  now.fields.tm_sec, now.milliseconds, level, sourceFile ? sourceFile : "NULL", line, message);

    // Sent to the category on every write, whether or not a file is set.
    qCDebug(lcTrace).noquote() << QString::fromLocal8Bit(text);
    if (m_fileName.isEmpty())
        return;
    // Opened, appended and closed for each line, so each line reaches the file before the lock is
    // released; a failed open drops the line silently.
    if (FILE *file = std::fopen(m_fileName.constData(), "ab")) {
        std::fputs(text, file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

int ORBFileTrace::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

QString ORBFileTrace::fileName() const
{
    QMutexLocker lock(&m_mutex);
    // Empty before start runs, or when the log folder was missing.
    return QFile::decodeName(m_fileName);
}
