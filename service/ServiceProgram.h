#pragma once

#include <QMap>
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

    // The sample data folder built beside the program.
    static QString sampleFolder();

private:
    int serve(const QStringList &arguments);
    int init(const QStringList &arguments);
    int admin(const QStringList &arguments);
    // "--name value" pairs and "--flag" switches.
    bool parseOptions(const QStringList &arguments, QMap<QString, QString> *options, QStringList *positional);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
    TerminationWatcher &m_termination;
};
