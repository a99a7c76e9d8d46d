/*
 * Runs one background download through a libcurl easy handle that the engine adds to its multi
 * handle. start resets the per-attempt state, opens a PartialFile to learn how much of an earlier
 * download can be continued, and sets Range and If-Range. onHeader collects the final response's
 * status and headers. onWrite opens the file on the first body bytes through beginBody, which
 * either appends or starts afresh, and it enforces the size limit. finish then commits, schedules
 * another attempt or records a final failure, while report and reportProgress pass the state and
 * percent to the caller's callback.
 */
#include "DownloadTask.h"

#include "RetryPolicy.h"

#include <QUrl>

#include <algorithm>

namespace {

// A larger receive buffer means fewer, larger write callbacks and file writes.
constexpr long ReceiveBufferBytes = 256 * 1024;

QByteArray headerValue(const QByteArray &line, int colon)
{
    return line.mid(colon + 1).trimmed();
}

} // namespace

DownloadTask::DownloadTask(CV_TaskHandle handle, const QByteArray &url, const QString &path,
                           CV_ProgressCallback callback, void *context, const TransferSettings &settings,
                           const ProxySettings &proxy)
    : m_handle(handle), m_url(url), m_path(path), m_callback(callback), m_context(context), m_settings(settings),
      m_proxy(proxy), m_stallGuard(std::chrono::seconds(settings.stallTimeoutSec))
{
}

// The Content-Length of a ranged reply counts only the rest, so the total adds the resumed offset.
// With 300 KiB resumed and a 700 KiB reply of which 350 KiB is written, this gives 650*100/1000 =
// 65.
int DownloadTask::percent() const
{
    if (m_state == CV_StateComplete)
        return 100;
    // An unknown length (-1) or an empty body shows 0 until the file is complete.
    if (m_contentLength <= 0)
        return 0;
    const qint64 total = m_offset + m_contentLength;
    // 100 is kept for a file that is complete at its path.
    return int(std::min<qint64>(99, (m_offset + m_written) * 100 / total));
}

CURL *DownloadTask::start()
{
    // Counts every attempt, including restarts of the whole file; finish compares it with the
    // retries setting.
    ++m_attempts;
    m_phase = Phase::Running;
    m_state = CV_StateConnecting;
    m_status = 0;
    m_contentLength = -1;
    m_rangeStart = -1;
    m_etag.clear();
    m_lastModified.clear();
    m_writeFailure = 0;
    m_restartWhole = false;
    m_written = 0;
    m_file = std::make_unique<PartialFile>(m_path);
    // A new PartialFile for each attempt reads the part file again, so the offset includes the
    // bytes written by the previous attempt.
    m_offset = m_file->resumeOffset();

    m_easy = CurlSetup::create(m_url, m_settings, m_proxy, true);
    if (!m_easy) {
        fail(CV_StateNetworkError);
        return nullptr;
    }
    CURL *easy = m_easy.get();
    // Lets whoever drives the multi handle map a finished easy handle back to this task.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadTask::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTask::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferBytes);
    m_stallGuard.attach(easy);
    // libcurl refuses early a file whose announced size passes the limit; onWrite also checks the
    // bytes actually written.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_settings.maxFileBytes));
    if (m_offset > 0) {
        // A plain Range header rather than libcurl's resume, which refuses the
        // whole file that If-Range brings when the server's copy changed.
        curl_easy_setopt(easy, CURLOPT_RANGE, QByteArray(QByteArray::number(m_offset) + "-").constData());
        // If-Range with the stored validator asks the server to send the whole file instead of the
        // range when its copy has changed.
        m_headers = curl_slist_append(m_headers, QByteArray("If-Range: " + m_file->validator()).constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);
    }
    return easy;
}

size_t DownloadTask::onHeader(char *data, size_t size, size_t count, void *self)
{
    // Always accepts the whole line, because returning less would abort the transfer.
    static_cast<DownloadTask *>(self)->headerLine(QByteArray(data, int(size * count)));
    return size * count;
}

void DownloadTask::headerLine(const QByteArray &line)
{
    // Every response of the attempt (redirects, "100 Continue") starts with
    // its status line; only the last one's headers count.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // "HTTP/1.1 206 Partial Content" gives 206; a line without a second word gives 0.
        m_status = parts.size() > 1 ? parts.at(1).toLong() : 0;
        m_contentLength = -1;
        m_rangeStart = -1;
        m_etag.clear();
        m_lastModified.clear();
        return;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed().toLower();
    if (name == "content-length") {
        bool ok = false;
        const qint64 length = headerValue(line, colon).toLongLong(&ok);
        // A malformed length is treated as unknown.
        m_contentLength = ok ? length : -1;
    } else if (name == "content-range") {
        // "bytes START-END/TOTAL"
        const QByteArray value = headerValue(line, colon);
        const int dash = value.indexOf('-');
        if (value.startsWith("bytes ") && dash > 6)
            m_rangeStart = value.mid(6, dash - 6).trimmed().toLongLong();
    } else if (name == "etag") {
        m_etag = headerValue(line, colon);
    } else if (name == "last-modified") {
        m_lastModified = headerValue(line, colon);
    }
}

QByteArray DownloadTask::responseValidator() const
{
    // A weak ETag may not be used with If-Range; the date then serves.
    return !m_etag.isEmpty() && !m_etag.startsWith("W/") ? m_etag : m_lastModified;
}

bool DownloadTask::beginBody()
{
    m_state = CV_StateReceiving;
    // Runs from onWrite on an attempt's first body bytes, by which time the final response's
    // headers are known.
    const QByteArray validator = responseValidator();
    if (m_status == 206) {
        // A server that ignores If-Range sends the rest of a changed file;
        // its validator gives it away.
        if (m_offset > 0 && m_rangeStart == m_offset && validator == m_file->validator())
            return m_file->beginAppend();
        // A range nobody asked for, or of another copy: start over.
        m_restartWhole = true;
        return false;
    }
    // Any other 2xx body is the whole file: the offset drops to 0, the part file is truncated, and
    // this response's validator is stored for a later continuation.
    m_offset = 0;
    return m_file->beginFresh(validator);
}

size_t DownloadTask::onWrite(char *data, size_t size, size_t count, void *self)
{
    auto *task = static_cast<DownloadTask *>(self);
    const size_t bytes = size * count;
    // The file opens on the first chunk rather than in start, so the choice between appending and
    // starting afresh can use the final response's headers.
    if (!task->m_file->isOpen() && !task->beginBody()) {
        // A planned restart is not a file error; finish reads m_restartWhole instead.
        if (!task->m_restartWhole)
            task->m_writeFailure = CV_StateFileError;
        return 0;
    }
    // The limit applies to the whole file, so resumed bytes count too.
    if (task->m_offset + task->m_written + qint64(bytes) > task->m_settings.maxFileBytes) {
        task->m_writeFailure = CV_StateTooLarge;
        return 0;
    }
    if (!task->m_file->write(data, qint64(bytes))) {
        task->m_writeFailure = CV_StateFileError;
        return 0;
    }
    task->m_written += qint64(bytes);
    return bytes;
}

void DownloadTask::finish(CURLcode result)
{
    // The status is read before the easy handle is released.
    const CURLcode code = m_stallGuard.classify(result);
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    m_easy.reset();
    curl_slist_free_all(m_headers);
    m_headers = nullptr;

    if (code == CURLE_OK && status >= 200 && status < 300) {
        // A 206 that never opened the file (its body was refused, or no body came) is fetched
        // whole again, except when Content-Length was 0.
        if (m_status == 206 && !m_file->isOpen() && m_contentLength != 0) {
            m_restartWhole = true;
        } else {
            // Also reached by a 2xx with no body, which commit turns into an empty file.
            if (m_file->commit()) {
                m_phase = Phase::Finished;
                m_state = CV_StateComplete;
            } else {
                fail(CV_StateFileError);
            }
            return;
        }
    }
    if (m_writeFailure == CV_StateTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        m_file->discard();
        fail(CV_StateTooLarge);
        return;
    }
    if (m_writeFailure != 0) {
        m_file->discard();
        fail(m_writeFailure);
        return;
    }
    // The partial file does not fit the server's copy any more: fetch it
    // whole, at once (a retry of its own, so this cannot go round forever).
    if (m_restartWhole || status == 416) {
        m_file->discard();
        // m_attempts already counts this attempt, so a restart is allowed one attempt beyond the
        // retries: with retries set to 2, attempts 1 to 3 may restart.
        if (m_attempts <= m_settings.retries + 1) {
            // Dropped so that the next start builds a PartialFile that finds no part file and
            // requests the whole file.
            m_file.reset();
            m_phase = Phase::Waiting;
            m_state = CV_StateWaiting;
            // No delay: the restart is due at once.
            m_retryAt = Clock::now();
            return;
        }
        fail(CV_StateHttpError);
        return;
    }
    // Closed but kept, so a later attempt or task can continue it.
    m_file->close();
    // Ordinary retries end one attempt earlier than restarts: with retries set to 2, a failure of
    // the third attempt is final.
    if (RetryPolicy::isTransient(code, status) && m_attempts <= m_settings.retries) {
        m_phase = Phase::Waiting;
        m_state = CV_StateWaiting;
        m_retryAt = Clock::now() + std::chrono::milliseconds(m_settings.retryDelayFor(m_attempts));
        return;
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        // The file is gone or forbidden: what was fetched of it is no use.
        if (status >= 400 && status < 500)
            m_file->discard();
        fail(CV_StateHttpError);
        return;
    }
    fail(CV_StateNetworkError);
}

void DownloadTask::stop()
{
    // Unlike fail, stop leaves m_state unchanged.
    m_easy.reset();
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    if (m_file)
        m_file->close();
    m_phase = Phase::Finished;
}

void DownloadTask::fail(int state)
{
    m_phase = Phase::Finished;
    m_state = state;
    if (m_file)
        m_file->close();
}

void DownloadTask::report()
{
    // Checked here, so callers need not test m_deleted before reporting.
    if (m_deleted || !m_callback)
        return;
    const int reportedPercent = percent();
    // The time and values of this report are what reportProgress compares against.
    m_lastReport = Clock::now();
    m_lastReportedPercent = reportedPercent;
    m_lastReportedState = m_state;
    m_callback(m_handle, m_state, reportedPercent, m_context);
}

void DownloadTask::reportProgress(Clock::time_point now)
{
    // Allows at most one report per ProgressInterval (100 ms), which keeps progress to about ten
    // reports a second.
    if (now - m_lastReport < ProgressInterval)
        return;
    if (m_state == m_lastReportedState && percent() == m_lastReportedPercent)
        return;
    report();
}
