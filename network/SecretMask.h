#pragma once

#include <QByteArray>

// Hides what must not reach a log: the values of parameters whose name
// holds "pass", "pwd", "password", "token" or "ticket" (in any case) become
// "***", whether they stand as name=value pairs (queries, form bodies), as
// XML elements or as JSON members. A value cut off at the end of the text
// is hidden too, so a shortened log line never shows the start of a secret.
namespace SecretMask {

QByteArray mask(const QByteArray &text);

} // namespace SecretMask
