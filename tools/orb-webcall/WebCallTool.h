#pragma once

#include <QStringList>
#include <QTextStream>

// The socket client on the command line, for support and tests:
//   orb-webcall [--soap11|--soap12|--get|--post] [--raw] [--value NAME]... URL [METHOD] [[PARENT/]NAME=VALUE]...
// METHOD, when given, is appended to URL as its last path segment (SOAP
// calls take the method from there). The answer's body goes to the output
// (the whole response with --raw; with --value, the named result values one
// per line instead). The exit status is the client's error code, 0 to 4, or
// 64 for a wrong command line. The workbench's proxy settings apply.
class WebCallTool
{
public:
    static constexpr int UsageError = 64;

    WebCallTool(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

    int run(const QStringList &arguments);

private:
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
};
