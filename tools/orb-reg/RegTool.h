#pragma once

#include "platform/RegistryPath.h"
#include "platform/RegistryValue.h"

#include <QStringList>
#include <QTextStream>

// The registry tool's commands, with the syntax of the Windows "reg" command:
//   query KEY [/v NAME | /ve] [/s]
//   add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
// Gives 0 on success and 1 with a message on the error stream otherwise; a
// command that fails changes nothing.
class RegTool
{
public:
    RegTool(QTextStream &out, QTextStream &err, QTextStream &in) : m_out(out), m_err(err), m_in(in) {}

    int run(const QStringList &arguments);

private:
    struct Options;

    int query(const Options &options);
    int add(const Options &options);
    int remove(const Options &options);
    int exportKey(const Options &options);
    int importFile(const Options &options);

    int queryKey(const RegistryPath &path, const Options &options, bool recursive, int *matches);
    void printValue(const QString &name, const RegistryValue &value);
    bool confirm(const QString &question);
    int fail(const QString &message);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
    QTextStream &m_in;
};
