#pragma once

#include "UniqueFd.h"

#include <QString>

#include <mutex>

namespace httplib { struct Request; struct Response; }

// One JSON line per answered request: time, method, path, query, cookies
// (when the request sent any), request body size, status and response size.
// Values of secret query items and cookies (passwords, tickets, tokens) are
// masked; bodies are never written.
class RequestLog
{
public:
    bool open(const QString &fileName, QString *error);
    bool isOpen() const { return m_fd.isValid(); }
    void record(const httplib::Request &request, const httplib::Response &response);

    // "name=value" items split at separator ('&' for a query, ';' for a
    // Cookie header); items are trimmed and joined again with joiner.
    static QString maskedItems(const QString &items, QChar separator, const QString &joiner);

private:
    UniqueFd m_fd;
    std::mutex m_mutex;
    bool m_warned = false;  // a full disk is reported once
};
