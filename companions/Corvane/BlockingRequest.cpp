/*
 * Runs one HTTP request synchronously with libcurl and tries it again after transient failures.
 * perform builds a fresh easy handle for each attempt and asks begin() for a sink that writeToSink
 * feeds. It then lets StallGuard::classify see the result and lets end(ok) decide whether the
 * attempt counts as done. get and post collect the body in a QByteArray that is cleared when each
 * attempt starts. download writes through a QSaveFile made anew for each attempt and committed
 * only when end sees success, and between attempts the calling thread sleeps for the settings'
 * retry delay.
 */
#include "BlockingRequest.h"

#include "CurlSetup.h"
#include "RetryPolicy.h"
#include "StallGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

namespace {

// Handed to libcurl as write data: the attempt's sink and the bytes seen so far, so the body limit
// covers the whole attempt rather than one chunk.
struct SinkState
{
    std::function<bool(const char *, size_t)> sink;
    qint64 received = 0;
};

// libcurl's write callback. It counts every chunk before handing it on, so once the running total
// passes MaxBodyBytes (even by one byte) the transfer stops, even if the sink would accept more. A
// sink that returns false stops it the same way.
size_t writeToSink(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<SinkState *>(userData);
    const size_t bytes = size * count;
    state->received += qint64(bytes);
    // Returning less than given makes libcurl stop with a write error.
    if (state->received > TransferSettings::MaxBodyBytes || !state->sink(data, bytes))
        return 0;
    return bytes;
}

// Failures where the request cannot have been sent; these are the only ones after which a POST is
// tried again.
bool neverReachedServer(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

} // namespace

BlockingRequest::BlockingRequest(const QByteArray &url, const TransferSettings &settings)
    : m_url(url), m_settings(settings)
{
}

bool BlockingRequest::perform(bool isPost, const QByteArray &postBody, const QByteArray &requestType,
                              const std::function<Sink()> &begin, const std::function<bool(bool)> &end,
                              QByteArray *contentType)
{
    // Loaded once, so every attempt goes through the same proxy.
    const ProxySettings proxy = ProxySettings::load(QUrl::fromEncoded(m_url));
    // attempt counts from 0, so with retries set to 2 there are at most three attempts.
    for (int attempt = 0;; ++attempt) {
        // Redirects are followed only for GET (the last argument). A handle that cannot be made
        // ends the request without a retry.
        CurlSetup::EasyHandle handle = CurlSetup::create(m_url, m_settings, proxy, !isPost);
        if (!handle)
            return false;
        CURL *easy = handle.get();
        // begin() runs before each attempt, so a retry never adds to an earlier attempt's partial
        // body.
        SinkState state{begin(), 0};
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToSink);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
        curl_slist *headers = nullptr;
        if (isPost) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // libcurl does not copy POSTFIELDS data; postBody lives until curl_easy_perform has
            // returned.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.constData());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
            // curl_slist_append copies the string, so the temporary QByteArray may go at the end
            // of this line.
            headers = curl_slist_append(headers, QByteArray("Content-Type: " + requestType).constData());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        } else {
            // An empty string lets libcurl offer every encoding it supports and decode the body
            // before the sink sees it.
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        }
        StallGuard stallGuard(std::chrono::seconds(m_settings.stallTimeoutSec));
        stallGuard.attach(easy);
        const CURLcode code = stallGuard.classify(curl_easy_perform(easy));
        // Freed only after the transfer, since libcurl reads the list during curl_easy_perform.
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The status check also turns away replies that libcurl's code allows, such as a 302 on a
        // POST, whose redirects are not followed.
        const bool ok = code == CURLE_OK && status >= 200 && status < 300;
        if (ok && contentType) {
            const char *type = nullptr;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
            *contentType = type ? QByteArray(type) : QByteArray();
        }
        // end has the last word: get and post pass ok through, while download also needs its file
        // committed.
        if (end(ok))
            return true;
        // A POST is tried again only when the code is transient and the request also never reached
        // the server.
        const bool again = RetryPolicy::isTransient(code, status) && (!isPost || neverReachedServer(code));
        if (!again || attempt >= m_settings.retries)
            return false;
        // attempt + 1 is the number of the retry about to run, so the first pause is
        // retryDelayFor(1).
        QThread::msleep(ulong(m_settings.retryDelayFor(attempt + 1)));
    }
}

bool BlockingRequest::get(QByteArray *body, QByteArray *contentType)
{
    return perform(
        false, QByteArray(), QByteArray(),
        [body] {
            body->clear();
            return [body](const char *data, size_t size) {
                body->append(data, int(size));
                return true;
            };
        },
        [](bool ok) { return ok; }, contentType);
}

bool BlockingRequest::post(const QByteArray &postBody, const QByteArray &requestType, QByteArray *response,
                           QByteArray *contentType)
{
    return perform(
        true, postBody, requestType,
        [response] {
            response->clear();
            return [response](const char *data, size_t size) {
                response->append(data, int(size));
                return true;
            };
        },
        [](bool ok) { return ok; }, contentType);
}

bool BlockingRequest::download(const QString &path)
{
    // Makes the target's folder first, because opening a file fails when its folder is missing.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Outlives every attempt's lambdas. Each begin() replaces it, which drops the previous
    // attempt's uncommitted file.
    std::unique_ptr<QSaveFile> file;
    return perform(
        false, QByteArray(), QByteArray(),
        [&file, &path] {
            file = std::make_unique<QSaveFile>(path);
            // A failed open is not reported here. Instead the sink refuses the first chunk, which
            // makes libcurl stop with a write error.
            const bool open = file->open(QIODevice::WriteOnly);
            return [&file, open](const char *data, size_t size) {
                return open && file->write(data, qint64(size)) == qint64(size);
            };
        },
        [&file](bool ok) {
            // Without commit the temporary file is removed: the target is only
            // ever replaced by a complete file.
            const bool done = ok && file->isOpen() && file->commit();
            // Reset after every attempt, so the next begin() starts with a fresh QSaveFile.
            file.reset();
            return done;
        },
        nullptr);
}
