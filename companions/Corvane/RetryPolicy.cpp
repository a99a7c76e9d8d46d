/*
 * Sorts a libcurl result into worth retrying or final; an HTTP error counts as transient only for
 * a 5xx status, so 404 is final while 503 is retried.
 */
#include "RetryPolicy.h"

namespace RetryPolicy {

bool isTransient(CURLcode code, long httpStatus)
{
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
        return httpStatus >= 500;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

} // namespace RetryPolicy
