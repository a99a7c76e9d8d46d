/*
 * Maps a file name's last suffix, case-insensitively, to a media type from a fixed table, with
 * application/octet-stream for anything unlisted.
 */
#include "ContentTypes.h"

#include <algorithm>
#include <cctype>
#include <map>

std::string ContentTypes::forFileName(const std::string &name)
{
    static const std::map<std::string, std::string> types = {
        {"html", html()}, {"htm", html()}, {"xml", xml()}, {"json", json()},
        {"txt", text()}, {"ini", text()}, {"asp", xml()}, {"exml", html()}, {"cxml", html()},
        {"css", "text/css; charset=utf-8"}, {"js", "application/javascript; charset=utf-8"},
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"zip", "application/zip"}, {"7z", "application/x-7z-compressed"},
    };
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder, so "v1.2/readme" has no suffix.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "application/octet-stream";
    // "Logo.PNG" gives "png" and so image/png. A name ending in a dot gives an empty suffix, which
    // is not in the table.
    std::string suffix = name.substr(dot + 1);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = types.find(suffix);
    return found == types.end() ? "application/octet-stream" : found->second;
}
