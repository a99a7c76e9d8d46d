/*
 * Appends one compact JSON line per request to a log file. open() creates or opens the file for
 * appending, readable by its owner only. record() builds the line from the request and response,
 * masks secret-looking items of the query and Cookie header through maskedItems(), and writes the
 * line under a mutex. Before open() succeeds, record() does nothing.
 */
#include "RequestLog.h"

#include "ServiceLog.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

bool RequestLog::open(const QString &fileName, QString *error)
{
    m_fd.reset(::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!m_fd.isValid()) {
        *error = QStringLiteral("cannot open the log %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString RequestLog::maskedItems(const QString &items, QChar separator, const QString &joiner)
{
    static const QRegularExpression secret(QStringLiteral("pass|pwd|tgt|token|ticket|secret"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList parts = items.split(separator);
    for (QString &item : parts) {
        item = item.trimmed();
        const int equals = item.indexOf(QLatin1Char('='));
        // The name part matches case-insensitively anywhere, so "user=a&Password=x" becomes
        // "user=a&Password=***". An item without '=' or with an empty name stays as it is.
        if (equals > 0 && item.left(equals).contains(secret))
            item = item.left(equals + 1) + QStringLiteral("***");
    }
    return parts.join(joiner);
}

void RequestLog::record(const httplib::Request &request, const httplib::Response &response)
{
    if (!m_fd.isValid())
        return;
    const std::size_t mark = request.target.find('?');
    const QString query = mark == std::string::npos ? QString()
                                                    : QString::fromStdString(request.target.substr(mark + 1));
    // With an empty body, the size comes from content_length_ instead.
    const qint64 responseBytes = static_cast<qint64>(response.body.empty() ? response.content_length_
                                                                             : response.body.size());
    QJsonObject line{
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("method"), QString::fromStdString(request.method)},
        {QStringLiteral("path"), QString::fromStdString(request.path)},
        {QStringLiteral("query"), maskedItems(query, QLatin1Char('&'), QStringLiteral("&"))},
        {QStringLiteral("requestBytes"), static_cast<qint64>(request.body.size())},
        {QStringLiteral("status"), response.status},
        {QStringLiteral("responseBytes"), responseBytes},
    };
    if (request.has_header("Cookie")) {
        const QString cookies = QString::fromStdString(request.get_header_value("Cookie"));
        line.insert(QStringLiteral("cookies"), maskedItems(cookies, QLatin1Char(';'), QStringLiteral("; ")));
    }
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    // One write per line on an O_APPEND descriptor: lines of parallel
    // requests never interleave.
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_warned, guarded by the same lock, makes a failing disk produce one warning rather than one
    // per request.
    if (::write(m_fd.get(), text.constData(), static_cast<size_t>(text.size())) != text.size() && !m_warned) {
        m_warned = true;
        qCWarning(lcService) << "cannot write the request log:" << std::strerror(errno);
    }
}
