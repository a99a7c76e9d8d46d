#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

// The socket client's diagnostic trace. Lines of level L are written only
// while the registry value "TraceLevel" under the Debug key is at least L
// (-1 when missing). Each line reads
//     "hh:mm:ss:mmm <level> <source file>( <line> ) <message>"
// and goes to the "orb.trace" debug category and, when a "log" folder exists
// beside the executable, to a file named after the start time in it.
class ORBFileTrace
{
public:
    static constexpr int LineBufferSize = 2048;
    static constexpr int MessageBufferSize = 1024;

    static ORBFileTrace &instance();

    // Reads "TraceLevel" (creating the Debug key, empty, when it is missing)
    // and picks the file; logFolder defaults to "log" beside the executable.
    void start(const QString &logFolder = QString());

    void write(int level, const char *sourceFile, int line, const char *format, ...)
        __attribute__((format(printf, 5, 6)));

    int level() const;
    QString fileName() const;

private:
    ORBFileTrace() = default;

    mutable QMutex m_mutex;
    int m_level = -1;
    QByteArray m_fileName;
};

#define ORB_FILE_TRACE(level, ...) ORBFileTrace::instance().write((level), __FILE__, __LINE__, __VA_ARGS__)
