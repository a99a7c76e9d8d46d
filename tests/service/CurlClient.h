#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

// curl, a client nobody here wrote, as the tests' HTTP client.
struct CurlReply
{
    int status = 0;                        // 0 when curl failed
    QMap<QByteArray, QByteArray> headers;  // lower-case names, last answer
    QByteArray body;
    QByteArray writeOut;                   // the text of curl's -w option

    QByteArray header(const char *name) const { return headers.value(QByteArray(name)); }
};

class CurlClient
{
public:
    CurlClient();

    // One transfer; extraArguments come before the address ("--discard":
    // the body is not kept).
    CurlReply get(const QString &url, const QStringList &extraArguments = {});
    CurlReply post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                   const QStringList &extraArguments = {});
    // Runs curl with the given arguments; its standard output.
    QByteArray run(const QStringList &arguments, int *exitCode = nullptr);

private:
    CurlReply transfer(const QStringList &arguments);

    QTemporaryDir m_folder;
    int m_count = 0;
};
