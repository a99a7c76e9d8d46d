#pragma once

#include "Corvane.h"
#include "CurlSetup.h"
#include "PartialFile.h"
#include "StallGuard.h"
#include "TransferSettings.h"
#include "network/ProxySettings.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

// One background download, driven by the TransferEngine on its thread: the
// request (with Range and If-Range when a partial file can be continued),
// the partial file, the progress and the decision after each attempt.
class DownloadTask
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Phase { Waiting, Running, Finished };

    DownloadTask(CV_TaskHandle handle, const QByteArray &url, const QString &path, CV_ProgressCallback callback,
                 void *context, const TransferSettings &settings, const ProxySettings &proxy);

    CV_TaskHandle handle() const { return m_handle; }
    const QString &path() const { return m_path; }
    Phase phase() const { return m_phase; }
    int state() const { return m_state; }
    int percent() const;
    bool isReady(Clock::time_point now) const { return m_phase == Phase::Waiting && now >= m_retryAt; }
    Clock::time_point retryAt() const { return m_retryAt; }

    // A new attempt: the easy handle to add to the multi handle, or null when
    // the task could not start (its state is then final).
    CURL *start();
    CURL *easy() const { return m_easy.get(); }
    // The attempt ended with code; decides between complete, another attempt
    // later and a final failure. The easy handle is released.
    void finish(CURLcode code);
    // Stops a running attempt (the engine has already taken the easy handle
    // out of its multi handle); the partial file stays for a later task.
    void stop();

    // Calls the callback unless the task was deleted meanwhile.
    void report();
    // Reports progress when it changed and the last report is at least
    // ProgressInterval old.
    void reportProgress(Clock::time_point now);
    void markDeleted() { m_deleted = true; }
    bool isDeleted() const { return m_deleted; }

    static constexpr std::chrono::milliseconds ProgressInterval{100};

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onWrite(char *data, size_t size, size_t count, void *self);
    void headerLine(const QByteArray &line);
    bool beginBody();
    QByteArray responseValidator() const;
    void fail(int state);

    CV_TaskHandle m_handle;
    QByteArray m_url;
    QString m_path;
    CV_ProgressCallback m_callback;
    void *m_context;
    TransferSettings m_settings;
    ProxySettings m_proxy;

    Phase m_phase = Phase::Waiting;
    int m_state = CV_StateWaiting;
    bool m_deleted = false;
    int m_attempts = 0;
    Clock::time_point m_retryAt;
    Clock::time_point m_lastReport;
    int m_lastReportedPercent = -1;
    int m_lastReportedState = -1;

    CurlSetup::EasyHandle m_easy;
    curl_slist *m_headers = nullptr;
    std::unique_ptr<PartialFile> m_file;
    StallGuard m_stallGuard;
    // The response of this attempt, from its header lines.
    long m_status = 0;
    qint64 m_contentLength = -1;
    qint64 m_rangeStart = -1;
    QByteArray m_etag;
    QByteArray m_lastModified;
    // What went wrong inside a callback, when one stopped the transfer.
    int m_writeFailure = 0;
    bool m_restartWhole = false;
    qint64 m_offset = 0;   // bytes of the file before this attempt's body
    qint64 m_written = 0;  // bytes of this attempt's body
};
