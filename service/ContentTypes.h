#pragma once

#include <string>

// The media type a file is served with, from its suffix. Text types name
// UTF-8, which the workbench's socket client looks for.
class ContentTypes
{
public:
    static std::string forFileName(const std::string &name);

    static const char *json() { return "application/json; charset=utf-8"; }
    static const char *xml() { return "text/xml; charset=utf-8"; }
    static const char *html() { return "text/html; charset=utf-8"; }
    static const char *text() { return "text/plain; charset=utf-8"; }
};
