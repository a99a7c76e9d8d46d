#pragma once

#include "CoreTestEnvironment.h"

// The private world of a network test: the core one (registry, runtime and
// install folders) plus its own home and XDG folders, and a log folder for
// the socket client's file trace.
class NetworkTestEnvironment
{
public:
    bool setUp();

    QString filePath(const QString &name) const { return m_core.filePath(name); }
    QString logFolder() const { return m_core.filePath(QStringLiteral("log")); }
    // Starts the file trace at level (the registry's "TraceLevel") into a
    // fresh log folder; the text of its lines comes back with traceText().
    void startTrace(int level);
    QString traceText() const;

private:
    CoreTestEnvironment m_core;
};
