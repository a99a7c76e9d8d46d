#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one exception of the zip library and its data utilities: an English
// message that callers show or log as it is.
class TVKException : public std::exception
{
public:
    explicit TVKException(const QString &message);

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
