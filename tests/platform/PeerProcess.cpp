/*
 * Runs the test peer program as a child process and turns its standard output into lines. The
 * constructor starts it with error output forwarded. waitReady then reads until the first line
 * starts with "ready" and parses the words after it into window handles, and lines() returns what
 * is buffered. readOutput alone turns bytes into lines, keeping an unfinished tail in m_pending
 * until its newline arrives. The destructor kills a still-running peer and waits for it.
 */
#include "PeerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>

PeerProcess::PeerProcess(const QStringList &arguments, const QString &program)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program.isEmpty() ? programPath() : program, arguments);
}

PeerProcess::~PeerProcess()
{
    kill();
}

QString PeerProcess::programPath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    return QDir(folder).filePath(QStringLiteral("orb-test-peer"));
}

bool PeerProcess::waitReady()
{
    // Generous: the peer may register thousands of windows on a busy machine.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        readOutput();
        if (!m_lines.isEmpty() && m_lines.first().startsWith(QLatin1String("ready"))) {
            // mid(1) drops the word "ready", so "ready 1a 2b" yields handles 0x1a and 0x2b.
            const QStringList words = m_lines.takeFirst().split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
            for (const QString &word : words)
                m_windows.append(word.toULongLong(nullptr, 16));
            return true;
        }
        // A dead peer, or no output before the deadline, ends the wait with false.
        if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return false;
}

QStringList PeerProcess::lines()
{
    readOutput();
    return m_lines;
}

void PeerProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

void PeerProcess::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    int end = -1;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}
