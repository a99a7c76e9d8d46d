/*
 * Classifies a request path. Control characters or an encoded NUL make it Malformed, an encoded
 * separator or an unsafe name leaves it NotFound, and any other path is Valid.
 */
#include "RequestPath.h"

#include "DataFolder.h"

#include <httplib.h>

RequestPath::RequestPath(const httplib::Request &request)
{
    const std::string &target = request.target;
    const QByteArray rawPath = QByteArray::fromStdString(target.substr(0, target.find('?'))).toLower();
    const QByteArray path = QByteArray::fromStdString(request.path);

    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            m_verdict = Malformed;
            return;
        }
    }
    if (rawPath.contains("%00")) {
        m_verdict = Malformed;
        return;
    }
    if (!path.startsWith('/') || rawPath.contains("%2f") || rawPath.contains("%5c"))
        return;

    m_relative = path.mid(1);
    if (m_relative.isEmpty() || m_relative.endsWith('/')) {
        m_namesFolder = true;
        // "/docs/" gives docs with namesFolder set, and "/" gives an empty name, the folder
        // itself.
        m_relative.chop(m_relative.isEmpty() ? 0 : 1);
    }
    if (!m_relative.isEmpty() && !DataFolder::isSafeRelativePath(m_relative))
        return;
    m_verdict = Valid;
}
