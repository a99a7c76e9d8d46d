#pragma once

#include <QStringList>

class QTextStream;
class TerminationWatcher;

// The command line of orb-service: serving a data folder, writing a fresh
// sample data folder (init) and the operators' changes to one (admin).
class ServiceProgram
{
public:
    ServiceProgram(QTextStream &out, QTextStream &err, TerminationWatcher &termination);

    int run(const QStringList &arguments);

private:
    int serve(const QStringList &arguments);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
    TerminationWatcher &m_termination;
};
