#pragma once

#include "platform/WindowMessage.h"

#include <QProcess>
#include <QStringList>
#include <QVector>

// The test peer program (orb-test-peer) run as a real process: started from
// the build's program folder, or from a copy under another name.
class PeerProcess
{
public:
    explicit PeerProcess(const QStringList &arguments, const QString &program = QString());
    ~PeerProcess();

    static QString programPath();

    // Waits for the "ready" line; false when the peer did not come up.
    bool waitReady();
    const QVector<WindowHandle> &windows() const { return m_windows; }
    qint64 pid() const { return m_process.processId(); }
    // What the peer printed after "ready", one entry a line.
    QStringList lines();
    // Ends the peer at once, as a crash would.
    void kill();

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QVector<WindowHandle> m_windows;
};
