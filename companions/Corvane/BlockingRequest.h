#pragma once

#include "TransferSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>

// One request made on the calling thread, tried again after a transient
// failure with a growing pause. Bodies are held in memory up to
// TransferSettings::MaxBodyBytes, files are written beside their target and
// renamed when complete.
class BlockingRequest
{
public:
    // url must be an address from CurlSetup::webAddress.
    BlockingRequest(const QByteArray &url, const TransferSettings &settings);

    bool get(QByteArray *body, QByteArray *contentType);
    bool post(const QByteArray &body, const QByteArray &requestType, QByteArray *response, QByteArray *contentType);
    bool download(const QString &path);

private:
    using Sink = std::function<bool(const char *data, size_t size)>;
    // Runs attempts until one succeeds, a failure is not transient or the
    // retries are spent. begin() starts each attempt and gives its sink;
    // end(ok) closes it. A POST is repeated only when it never reached the
    // server, as a server may have acted on it.
    bool perform(bool isPost, const QByteArray &postBody, const QByteArray &requestType,
                 const std::function<Sink()> &begin, const std::function<bool(bool ok)> &end,
                 QByteArray *contentType);

    QByteArray m_url;
    TransferSettings m_settings;
};
