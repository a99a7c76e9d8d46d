/*
 * Wraps the curl command-line tool as the tests' HTTP client. run() starts one curl process and
 * returns its standard output. transfer() adds fixed options and has curl write the response
 * headers and body to numbered files in a temporary folder, then reads them back into a CurlReply.
 * get() and post() only assemble arguments for transfer(); post() first writes the request body to
 * a file of its own. One counter numbers every file, so no two calls on one client share a file
 * name.
 */
#include "CurlClient.h"

#include <QFile>
#include <QProcess>

CurlClient::CurlClient() = default;

QByteArray CurlClient::run(const QStringList &arguments, int *exitCode)
{
    QProcess curl;
    // -q first: no ~/.curlrc of the machine changes what is sent.
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-q")} + arguments);
    curl.closeWriteChannel();
    // Two minutes, twice the --max-time that transfer() passes, so curl's own timeout normally
    // ends the process first.
    const bool finished = curl.waitForFinished(120000);
    if (exitCode)
        *exitCode = finished && curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1;
    return curl.readAllStandardOutput();
}

CurlReply CurlClient::transfer(const QStringList &arguments)
{
    const QString stem = m_folder.filePath(QString::number(++m_count));
    const QString headerFile = stem + QStringLiteral(".headers");
    const QString bodyFile = stem + QStringLiteral(".body");
    // "--discard" in the arguments: the body goes nowhere (large downloads).
    QStringList given = arguments;
    // removeAll drops every copy, so curl never sees this option, which it does not know.
    const bool discard = given.removeAll(QStringLiteral("--discard")) > 0;
    const QStringList common{QStringLiteral("-sS"), QStringLiteral("--path-as-is"), QStringLiteral("--max-time"),
                             QStringLiteral("60"), QStringLiteral("-D"), headerFile, QStringLiteral("-o"),
                             discard ? QStringLiteral("/dev/null") : bodyFile, QStringLiteral("-w"),
                             QStringLiteral("%{http_code}|%{size_download}|%{num_connects}")};
    int exitCode = 0;
    CurlReply reply;
    reply.writeOut = run(common + given, &exitCode);
    // Without -f, curl exits 0 on HTTP error answers, so a 404 still gives status 404. Only a
    // transport failure, a nonzero exit, gives 0. Example: write-out "200|512|1" yields 200.
    reply.status = exitCode == 0 ? reply.writeOut.split('|').value(0).toInt() : 0;

    QFile headers(headerFile);
    if (headers.open(QIODevice::ReadOnly)) {
        // With redirects or an interim answer, curl writes several header blocks. Each status line
        // starts a fresh map, so only the last answer's headers remain. trimmed() also strips the
        // \r ending each line.
        for (const QByteArray &line : headers.readAll().split('\n')) {
            if (line.startsWith("HTTP/"))
                reply.headers.clear();
            const int colon = line.indexOf(':');
            // colon > 0 skips the status line and blank lines.
            if (colon > 0)
                reply.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    QFile body(bodyFile);
    if (body.open(QIODevice::ReadOnly))
        reply.body = body.readAll();
    // Both files are removed whether or not they were read, so the folder does not grow across
    // calls.
    QFile::remove(headerFile);
    QFile::remove(bodyFile);
    return reply;
}

CurlReply CurlClient::get(const QString &url, const QStringList &extraArguments)
{
    return transfer(extraArguments + QStringList{url});
}

CurlReply CurlClient::post(const QString &url, const QByteArray &body, const QByteArray &contentType,
                           const QStringList &extraArguments)
{
    const QString bodyFile = m_folder.filePath(QStringLiteral("request-%1").arg(++m_count));
    QFile file(bodyFile);
    // A failed open or a short write returns an empty reply, with status 0, without running curl.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return CurlReply();
    file.close();
    CurlReply reply = transfer(extraArguments
                               + QStringList{QStringLiteral("-H"),
                                             QStringLiteral("Content-Type: ") + QString::fromLatin1(contentType),
                                             QStringLiteral("--data-binary"), QLatin1Char('@') + bodyFile, url});
    QFile::remove(bodyFile);
    return reply;
}
