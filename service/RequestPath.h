#pragma once

#include <QByteArray>

namespace httplib { struct Request; }

// Turns the path of a request into a name inside the data folder. The
// decoded path must not climb out (".."), name a hidden segment or hold
// control characters, and the raw target must not hide a separator or a
// NUL behind percent-encoding ("%2f", "%5c", "%00"), which would give one
// name two spellings.
class RequestPath
{
public:
    enum Verdict { Valid, NotFound, Malformed };

    explicit RequestPath(const httplib::Request &request);

    Verdict verdict() const { return m_verdict; }
    // The name relative to the data folder; empty for the folder itself.
    QByteArray relativePath() const { return m_relative; }
    bool namesFolder() const { return m_namesFolder; }

private:
    Verdict m_verdict = NotFound;
    QByteArray m_relative;
    bool m_namesFolder = false;
};
