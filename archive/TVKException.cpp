/*
 * Builds the exception, keeping the UTF-8 copy that what() hands out.
 */
#include "TVKException.h"

TVKException::TVKException(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
{
}
