#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quire {

// Failures of the data-engine locator, with a message for the user.
class QuireException : public std::exception
{
public:
    explicit QuireException(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace quire
