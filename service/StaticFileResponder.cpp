/*
 * Serves files of the DataFolder over HTTP. respond resolves the name: empty means index.html, and
 * a directory either redirects to its slash form or serves its index.html. It then tries the
 * template path, which replaces BaseUrlMarker with the address the client used and tags the result
 * by its MD5. Other files are tagged by inode, size and modification time. They answer
 * If-None-Match with 304, honour one byte range checked against If-Range, and stream from the open
 * descriptor in blocks.
 */
#include "StaticFileResponder.h"

#include "ContentTypes.h"
#include "DataFolder.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QList>

#include <cctype>

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace {

// Upper bound on one read of the streaming callback; the buffer lives on the stack of each call.
constexpr size_t BlockSize = 64 * 1024;

// Example: inode 0x1a and size 0x400 give a tag starting "1a-400-" inside quotes, followed by the
// modification time in nanoseconds. Replacing, resizing or touching the file therefore changes the
// tag.
std::string entityTag(const struct stat &info)
{
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"",
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ULL
                      + static_cast<unsigned long long>(info.st_mtim.tv_nsec));
    return tag;
}

// gmtime_r fills the caller's own struct, so worker threads share no conversion state. The format
// is the one Last-Modified and If-Range compare against.
std::string httpDate(time_t when)
{
    struct tm parts;
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// If-None-Match compares weakly: "W/" prefixes do not count, "*" matches
// any existing file.
bool matchesAny(const std::string &header, const std::string &tag)
{
    // Example: W/"a", "b" yields the candidates "a" and "b" after trimming and dropping W/. Each
    // is compared with the tag including its quotes.
    for (QByteArray candidate : QByteArray::fromStdString(header).split(',')) {
        candidate = candidate.trimmed();
        if (candidate.startsWith("W/"))
            candidate = candidate.mid(2);
        if (candidate == "*" || candidate.toStdString() == tag)
            return true;
    }
    return false;
}

struct ByteRange {
    bool requested = false;
    bool satisfiable = false;
    size_t first = 0;
    size_t length = 0;
};

bool parseNumber(const QByteArray &text, size_t *value)
{
    // At most 19 digits, so the value fits in 64 bits without overflow; signs and empty text are
    // refused.
    if (text.isEmpty() || text.size() > 19)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = static_cast<size_t>(text.toULongLong());
    return true;
}

// One range of "bytes=first-last", "bytes=first-" or "bytes=-suffix",
// clamped to the file. Anything else (several ranges, other units) is not
// a request for a part: the whole file is a valid answer to it.
ByteRange parseRange(const std::string &header, size_t size)
{
    ByteRange result;
    const QByteArray text = QByteArray::fromStdString(header).trimmed();
    // Several ranges or another unit leave requested false, so the caller sends the whole file
    // with 200.
    if (!text.startsWith("bytes=") || text.contains(','))
        return result;
    const QByteArray spec = text.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0)
        return result;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();
    size_t first = 0;
    size_t last = 0;
    if (firstText.isEmpty()) {
        size_t suffix = 0;
        if (!parseNumber(lastText, &suffix))
            return result;
        result.requested = true;
        // Examples for a 1000-byte file: "bytes=-200" gives first 800 and length 200, and
        // "bytes=-5000" gives the whole file from 0. "bytes=-0", or any suffix on an empty file,
        // is requested but not satisfiable, which the caller answers with 416.
        if (suffix == 0 || size == 0)
            return result;
        first = suffix >= size ? 0 : size - suffix;
        last = size - 1;
    } else {
        if (!parseNumber(firstText, &first) || (!lastText.isEmpty() && !parseNumber(lastText, &last)))
            return result;
        // A reversed range such as "bytes=5-3" is ignored, so the whole file goes out instead of a
        // 416.
        if (!lastText.isEmpty() && last < first)
            return result;
        result.requested = true;
        // For 1000 bytes, "bytes=1000-" starts past the end and cannot be satisfied, while
        // "bytes=900-2000" is clamped to 900..999, length 100.
        if (first >= size)
            return result;
        last = lastText.isEmpty() ? size - 1 : std::min(last, size - 1);
    }
    result.satisfiable = true;
    result.first = first;
    result.length = last - first + 1;
    return result;
}

// A range is meant for the version of the file the client holds part of:
// an If-Range naming another version asks for the whole new file. Only a
// strong tag or the exact Last-Modified date names a version.
bool rangeStillApplies(const httplib::Request &request, const std::string &tag, time_t modified)
{
    if (!request.has_header("If-Range"))
        return true;
    const std::string validator = request.get_header_value("If-Range");
    // A weak tag starts with W, not a quote, so it falls to the date comparison and fails; the
    // whole file is then sent.
    if (!validator.empty() && validator.front() == '"')
        return validator == tag;
    return validator == httpDate(modified);
}

bool isTemplateType(const std::string &contentType)
{
    // text/ types and any type containing json are read whole to look for the marker; no other
    // type is treated as a template.
    return contentType.rfind("text/", 0) == 0 || contentType.find("json") != std::string::npos;
}

} // namespace

StaticFileResponder::StaticFileResponder(const DataFolder &folder)
    : m_folder(folder)
{
}

QByteArray StaticFileResponder::baseUrl(const httplib::Request &request)
{
    // The service's own address as the client reached it. The Host header
    // is the client's own word and only changes the answer it gets; it is
    // taken only when it looks like host[:port].
    const QByteArray host = QByteArray::fromStdString(request.get_header_value("Host"));
    // Allowed are letters, digits, dot, dash, colon and brackets, at most 255 bytes. Anything
    // else, or no Host at all, falls back to the local address and port the connection arrived on.
    bool plain = !host.isEmpty() && host.size() <= 255;
    for (const char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']'))
            plain = false;
    }
    if (!plain)
        return "http://" + QByteArray::fromStdString(request.local_addr) + ':' + QByteArray::number(request.local_port);
    return "http://" + host;
}

bool StaticFileResponder::readTemplate(const httplib::Request &request, const UniqueFd &fd, const struct stat &info,
                                       const std::string &contentType, QByteArray *content)
{
    // The size is capped before the file is read into memory. A short read or a missing marker
    // returns false, and the caller then serves the file unchanged.
    if (!isTemplateType(contentType) || info.st_size > MaxTemplateSize)
        return false;
    content->resize(static_cast<int>(info.st_size));
    if (::pread(fd.get(), content->data(), static_cast<size_t>(content->size()), 0) != info.st_size
        || !content->contains(BaseUrlMarker))
        return false;
    // Every occurrence of the marker is replaced.
    content->replace(BaseUrlMarker, baseUrl(request));
    return true;
}

bool StaticFileResponder::respondWithTemplate(const httplib::Request &request, httplib::Response &response,
                                              const UniqueFd &fd, const struct stat &info,
                                              const std::string &contentType) const
{
    QByteArray content;
    if (!readTemplate(request, fd, info, contentType, &content))
        return false;
    // The tag is the hash of the substituted bytes, so clients sending different Host values get
    // different tags. No Last-Modified or Accept-Ranges is sent, and any Range header is ignored
    // for templates.
    const std::string tag = '"' + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toStdString() + '"';
    response.set_header("ETag", tag);
    response.set_header("Cache-Control", "no-cache");
    if (request.has_header("If-None-Match") && matchesAny(request.get_header_value("If-None-Match"), tag)) {
        response.status = 304;
        return true;
    }
    response.status = 200;
    response.set_content(content.toStdString(), contentType);
    return true;
}

void StaticFileResponder::respond(const httplib::Request &request, httplib::Response &response,
                                  const QByteArray &relativePath) const
{
    QByteArray name = relativePath.isEmpty() ? QByteArrayLiteral("index.html") : relativePath;
    UniqueFd fd = m_folder.openForReading(name);
    struct stat info;
    if (fd.isValid() && ::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // Relative links of the folder's page resolve against the folder
        // only when its address ends in "/".
        const std::string &target = request.target;
        const std::size_t mark = target.find('?');
        const std::string rawPath = target.substr(0, mark);
        if (rawPath.empty() || rawPath.back() != '/') {
            // Example: "/docs?a=1" redirects to "/docs/?a=1". The path is cut from the raw target,
            // so the query is kept byte for byte.
            response.set_redirect(rawPath + '/' + (mark == std::string::npos ? std::string() : target.substr(mark)), 301);
            return;
        }
        name += "/index.html";
        // The reopened index goes through the same regular-file check below, so a folder without
        // index.html gets 404.
        fd = m_folder.openForReading(name);
    }
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        response.status = 404;
        return;
    }

    // The content type follows the final name, so a directory's page is typed by index.html.
    const std::string contentType = ContentTypes::forFileName(name.toStdString());
    if (respondWithTemplate(request, response, fd, info, contentType))
        return;

    const std::string tag = entityTag(info);
    response.set_header("ETag", tag);
    response.set_header("Last-Modified", httpDate(info.st_mtim.tv_sec));
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Cache-Control", "no-cache");
    // If-None-Match is checked before Range: a matching tag answers 304 with no body.
    if (request.has_header("If-None-Match") && matchesAny(request.get_header_value("If-None-Match"), tag)) {
        response.status = 304;
        return;
    }

    const size_t size = static_cast<size_t>(info.st_size);
    size_t first = 0;
    size_t length = size;
    response.status = 200;
    // An If-Range naming another version leaves the range empty, so the whole file goes out with
    // 200.
    const ByteRange range = rangeStillApplies(request, tag, info.st_mtim.tv_sec)
                                ? parseRange(request.get_header_value("Range"), size)
                                : ByteRange();
    // The 416 carries the full size in Content-Range so the client can ask again.
    if (range.requested && !range.satisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (range.satisfiable) {
        first = range.first;
        length = range.length;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(first) + '-'
                                                 + std::to_string(first + length - 1) + '/' + std::to_string(size));
    }

    // Reached only for an empty file, since a satisfiable range always has length at least 1; the
    // answer is empty content instead of a provider.
    if (length == 0) {
        response.set_content(std::string(), contentType);
        return;
    }
    // The descriptor moves into a shared pointer because the provider is stored in the response
    // and runs after respond returns. The file stays open until the last copy of the lambda is
    // gone.
    auto file = std::make_shared<UniqueFd>(std::move(fd));
    response.set_content_provider(
        length, contentType,
        [file, first](size_t offset, size_t remaining, httplib::DataSink &sink) {
            char block[BlockSize];
            // offset counts from the start of the range, so reading at first + offset makes a 206
            // send exactly bytes first through first + length - 1.
            const ssize_t n = ::pread(file->get(), block, std::min(remaining, BlockSize),
                                      static_cast<off_t>(first + offset));
            // A file cut short while it is sent ends the connection rather
            // than sending fewer bytes than announced.
            return n > 0 && sink.write(block, static_cast<size_t>(n));
        });
}
