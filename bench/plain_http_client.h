#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The floor the socket client is measured against: one request over a new
 * IPv4 connection to 127.0.0.1:port, reading until the peer closes or the
 * buffer is full. Returns the bytes received, or -1. */
long plain_http_request(uint16_t port, const char *request, size_t length, char *buffer, size_t capacity);

#ifdef __cplusplus
}
#endif
