#pragma once

#include <QByteArray>

class DataFolder;
namespace httplib { struct Request; struct Response; }

// Answers a request with a file of the data folder: streamed in small
// blocks (memory does not grow with the file), one byte range on request
// (206, or 416 when it lies outside the file), and an entity tag that lets a
// client revalidate with If-None-Match (304). A folder is answered with its
// index.html.
class StaticFileResponder
{
public:
    explicit StaticFileResponder(const DataFolder &folder);

    // Answers the request with the file; 404 when it does not exist or is
    // not a regular file.
    void respond(const httplib::Request &request, httplib::Response &response,
                 const QByteArray &relativePath) const;

private:
    const DataFolder &m_folder;
};
