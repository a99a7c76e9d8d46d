#pragma once

// The download library: plain GETs and POSTs of service addresses, small
// files fetched to disk, and large downloads in the background with progress.
//
// Texts cross the boundary as zero-terminated UTF-16 (char16_t), the wide
// texts of the maker's other systems; the caller keeps its texts until the
// call returns. Texts the library gives back belong to the library: a body
// from httpGet or httpPost stays valid on the calling thread until that
// thread's next httpGet or httpPost.

#ifdef __cplusplus
extern "C" {
#endif

#define CV_EXPORT __attribute__((visibility("default")))

// A task, always greater than 0; 0 means that no task was created.
typedef long long CV_TaskHandle;

// Task states as the progress callback reports them.
enum CV_TaskState {
    CV_StateWaiting = 0,     // created, or waiting for a free transfer slot or a retry
    CV_StateConnecting = 7,  // connecting, sending the request
    CV_StateComplete = 8,    // the file is complete at its path (percent 100)
    CV_StateReceiving = 9,   // receiving the body
    CV_StateNetworkError = 11, // connection failed, reset or timed out, after the retries
    CV_StateHttpError = 12,    // the server answered with an error status
    CV_StateFileError = 13,    // the file could not be written or renamed
    CV_StateTooLarge = 14      // the file exceeds the library's size limit
};

// Called on a thread of the library, at most about ten times a second per
// task for progress and once more for the final state (8 or a failure);
// never after CV_DeleteTask of the task has returned. It may call
// CV_DeleteTask for its own task.
typedef void (*CV_ProgressCallback)(CV_TaskHandle task, int state, int percent, void *context);

// The body of a GET of url (redirects followed), or an empty text when the
// request failed, the status was not 2xx or the body passed 16 MiB.
CV_EXPORT const char16_t *httpGet(const char16_t *url);
// The body of a POST of body (sent as UTF-8) to url; contentType empty means
// "application/x-www-form-urlencoded". Results as for httpGet.
CV_EXPORT const char16_t *httpPost(const char16_t *url, const char16_t *body, const char16_t *contentType);
// Fetches url to path (at most 16 MiB); 1 when the file is now complete at
// path, 0 otherwise. path is replaced only by a complete file.
CV_EXPORT int CV_DownloadTinyFile(const char16_t *url, const char16_t *path);
// Starts downloading url to path in the background; callers pass 0 and 1 for
// the two reserved numbers. A task for a path where an earlier task stopped
// continues the partial file when the server's copy is unchanged.
CV_EXPORT CV_TaskHandle CV_CreateTask(const char16_t *url, const char16_t *path, CV_ProgressCallback callback,
                                      int reserved, void *context, int reserved2);
// Stops the task (a partial file is kept for a later task to continue) and
// forgets it. Waits for a callback of the task that is running on another
// thread to return.
CV_EXPORT void CV_DeleteTask(CV_TaskHandle task);

#ifdef __cplusplus
}
#endif
