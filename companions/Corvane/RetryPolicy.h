#pragma once

#include <curl/curl.h>

// Which failures are worth another attempt: those a moment later may not
// repeat (no connection, a reset, a time-out, a server error). A client error
// (4xx), a bad address or a certificate that does not verify never changes
// by trying again.
namespace RetryPolicy {

bool isTransient(CURLcode code, long httpStatus);

} // namespace RetryPolicy
