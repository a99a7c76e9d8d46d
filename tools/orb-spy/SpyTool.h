#pragma once

#include "platform/WindowMessage.h"

#include <QStringList>
#include <QTextStream>

// orb-spy: looks at the user's windows and talks to them, for support and
// tests.
//
//   orb-spy list
//   orb-spy find PROPERTY
//   orb-spy post HANDLE MSG [WPARAM LPARAM]
//   orb-spy send HANDLE MSG [WPARAM LPARAM] [--timeout MS]
//   orb-spy copydata HANDLE TAG TEXT [--gbk] [--timeout MS]
//
// HANDLE is hexadecimal, as listed; other numbers are decimal or 0x-prefixed.
// Exit codes: 0 done, 1 no such window, 2 timed out, 3 bad command line or
// other failure.
class SpyTool
{
public:
    enum ExitCode { Done = 0, NoWindow = 1, TimedOut = 2, Failed = 3 };

    SpyTool(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

    int run(const QStringList &arguments);

private:
    int list();
    int find(const QStringList &arguments);
    int post(const QStringList &arguments);
    int send(const QStringList &arguments, int timeoutMs);
    int copyData(const QStringList &arguments, bool localCodePage, int timeoutMs);
    // Sends and prints the result.
    int deliver(WindowHandle window, const WindowMessage &message, int timeoutMs);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
};
