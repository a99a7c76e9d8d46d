#pragma once

#include <QByteArray>

#include <string>

class DataFolder;
class UniqueFd;
struct stat;
namespace httplib { struct Request; struct Response; }

// Answers a request with a file of the data folder: streamed in small
// blocks (memory does not grow with the file), one byte range on request
// (206, or 416 when it lies outside the file), and an entity tag that lets a
// client revalidate with If-None-Match (304). A folder is answered with its
// index.html.
//
// Small text files may name the service's own address as {{BASE_URL}}
// (channel lists, configuration, pages that link to other services): it is
// replaced by the address the client used, so the data folder works on any
// port. Such an answer is whole (no ranges) and tagged by its content.
class StaticFileResponder
{
public:
    explicit StaticFileResponder(const DataFolder &folder);

    // Answers the request with the file; 404 when it does not exist or is
    // not a regular file.
    void respond(const httplib::Request &request, httplib::Response &response,
                 const QByteArray &relativePath) const;

    // "http://host:port" as the client reached the service.
    static QByteArray baseUrl(const httplib::Request &request);

    // The content the client gets of a small text file that names the
    // service's address; false when the file is served as it is stored.
    static bool readTemplate(const httplib::Request &request, const UniqueFd &fd, const struct stat &info,
                             const std::string &contentType, QByteArray *content);

    static constexpr const char *BaseUrlMarker = "{{BASE_URL}}";
    static constexpr qint64 MaxTemplateSize = 1024 * 1024;

private:
    bool respondWithTemplate(const httplib::Request &request, httplib::Response &response, const UniqueFd &fd,
                             const struct stat &info, const std::string &contentType) const;

    const DataFolder &m_folder;
};
