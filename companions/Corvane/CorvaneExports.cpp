// The library's C boundary: wide texts in and out, everything else inside.

#include "Corvane.h"

#include "BlockingRequest.h"
#include "CurlSetup.h"
#include "DownloadTask.h"
#include "TransferEngine.h"
#include "platform/LocalCodePage.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <string>

namespace {

// A null pointer gives an empty text, which the callers treat as a missing URL or path.
QString fromWide(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// The body as text, in the charset the server declared (UTF-8 unless it
// names the Chinese code pages).
QString bodyText(const QByteArray &body, const QByteArray &contentType)
{
    // Lower-cased so both the "charset=" search and the names below match whatever case the server
    // used.
    const QByteArray type = contentType.toLower();
    const int charsetAt = type.indexOf("charset=");
    if (charsetAt >= 0) {
        // Takes what follows "charset=" up to the next ';', without spaces or quotes: text/html;
        // charset="GBK"; x=1 gives gbk.
        const QByteArray charset = type.mid(charsetAt + 8).split(';').value(0).trimmed().replace('"', "");
        if (charset == "gb2312" || charset == "gbk" || charset == "gb18030")
            return LocalCodePage::toUnicode(body);
        // Any other charset Qt knows is used; an unknown one falls through to UTF-8.
        if (QTextCodec *codec = QTextCodec::codecForName(charset))
            return codec->toUnicode(body);
    }
    return QString::fromUtf8(body);
}

// The text handed back stays valid on this thread until its next request.
const char16_t *keep(const QString &text)
{
    // thread_local, so each calling thread has its own buffer. That thread's next call overwrites
    // it and makes the earlier pointer invalid.
    thread_local std::u16string result;
    // c_str() below supplies the terminating zero that the boundary promises.
    result.assign(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    return result.c_str();
}

QString absolutePath(const char16_t *path)
{
    const QString text = fromWide(path);
    // A relative path is resolved against the current directory and cleaned, so "." and ".." parts
    // are gone before the path reaches the file code.
    return text.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

} // namespace

extern "C" {

const char16_t *httpGet(const char16_t *url)
{
    const QByteArray address = CurlSetup::webAddress(fromWide(url));
    QByteArray body;
    QByteArray contentType;
    // Any failure, including a URL that is not http or https, gives back an empty text rather than
    // null.
    if (address.isEmpty() || !BlockingRequest(address, TransferSettings::load()).get(&body, &contentType))
        return keep(QString());
    return keep(bodyText(body, contentType));
}

const char16_t *httpPost(const char16_t *url, const char16_t *body, const char16_t *contentType)
{
    const QByteArray address = CurlSetup::webAddress(fromWide(url));
    QByteArray requestType = fromWide(contentType).toUtf8();
    // A null or empty content type falls back to form encoding.
    if (requestType.isEmpty())
        requestType = "application/x-www-form-urlencoded";
    QByteArray response;
    QByteArray responseType;
    if (address.isEmpty()
        || !BlockingRequest(address, TransferSettings::load())
                .post(fromWide(body).toUtf8(), requestType, &response, &responseType))
        return keep(QString());
    return keep(bodyText(response, responseType));
}

int CV_DownloadTinyFile(const char16_t *url, const char16_t *path)
{
    const QByteArray address = CurlSetup::webAddress(fromWide(url));
    const QString target = absolutePath(path);
    if (address.isEmpty() || target.isEmpty())
        return 0;
    return BlockingRequest(address, TransferSettings::load()).download(target) ? 1 : 0;
}

CV_TaskHandle CV_CreateTask(const char16_t *url, const char16_t *path, CV_ProgressCallback callback, int, void *context,
                            int)
{
    const QByteArray address = CurlSetup::webAddress(fromWide(url));
    const QString target = absolutePath(path);
    if (address.isEmpty() || target.isEmpty())
        return 0;
    const TransferSettings settings = TransferSettings::load();
    TransferEngine &engine = TransferEngine::instance();
    // The engine hands out the handle before the task is added. The settings and the proxy are
    // looked up on the caller's thread, at the time of this call.
    auto task = std::make_unique<DownloadTask>(engine.nextHandle(), address, target, callback, context, settings,
                                               ProxySettings::load(QUrl::fromEncoded(address)));
    return engine.add(std::move(task), settings.maxTransfers);
}

void CV_DeleteTask(CV_TaskHandle task)
{
    // Handles of 0 or less are never created, so they are ignored.
    if (task > 0)
        TransferEngine::instance().remove(task);
}

} // extern "C"
