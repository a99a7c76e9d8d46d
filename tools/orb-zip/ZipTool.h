#pragma once

#include <QStringList>
#include <QTextStream>

class CTVKZipFile;

// The zip tool's commands, for support and tests:
//   list ARCHIVE
//   test ARCHIVE [-P PASSWORD]
//   extract ARCHIVE DIR [-P PASSWORD]
//   create ARCHIVE PATH... [-P PASSWORD] [--store] [--prefix FILE]
// create takes folders recursively and names entries relative to the parent
// of each given path. Gives 0 on success and 1 with the library's message on
// the error stream otherwise (2 for a wrong command line).
class ZipTool
{
public:
    ZipTool(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

    int run(const QStringList &arguments);

private:
    struct Options;

    void list(CTVKZipFile &zip);
    void test(CTVKZipFile &zip);
    void extract(CTVKZipFile &zip, const QString &folder);
    void create(const Options &options);
    void addPath(CTVKZipFile &zip, const QString &path, quint16 method);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
};
