#pragma once

#include <QStringList>

#include <initializer_list>

// Texts for test tables written as UTF-8 literals, which the project's
// build does not turn into QString on its own.
inline QStringList texts(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *text : list)
        result.append(QString::fromUtf8(text));
    return result;
}
