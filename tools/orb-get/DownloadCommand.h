#pragma once

#include <QString>
#include <QTextStream>

// orb-get: the download library from the command line, for support and
// tests.
//
//     orb-get URL -o FILE    download through a background task; again after
//                            an interruption, it continues the partial file
//     orb-get --get URL      print the body of a GET
//
// Exit codes: 0 the file is complete (or the body was printed), 1 the
// download failed, 2 bad command line.
class DownloadCommand
{
public:
    DownloadCommand(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}
    int run(const QStringList &arguments);

private:
    int download(const QString &url, const QString &path);
    int get(const QString &url);
    int usage();

    QTextStream &m_out;
    QTextStream &m_err;
};
