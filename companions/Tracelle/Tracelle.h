#pragma once

// The usage-trace component: takes usage records from the workbench, keeps
// them in a local SQLite cache in the user's data folder and uploads them in
// batches to the maker's usage service in the background.
//
// Texts cross the boundary as zero-terminated UTF-16 (char16_t), the wide
// texts of the maker's other systems; the library copies what it keeps.
// Recording never waits for the disk or the network: a record is queued in
// memory and written to the cache by the library's own thread within
// milliseconds; from then on it survives the end of the process, however
// abrupt, until a batch holding it was uploaded.

#ifdef __cplusplus
extern "C" {
#endif

#define TL_EXPORT __attribute__((visibility("default")))

// The cache file's name inside the user's data folder ("ORBDataLog.db");
// call once, before the first record. Records cached by an earlier run are
// uploaded from then on.
TL_EXPORT void SetCacheFileName(const char16_t *fileName);
// The most records the cache keeps; beyond it the oldest are dropped (and
// counted). At least 1.
TL_EXPORT void SetCacheItemMaxCount(int count);
// Queues one record of seven texts. Texts that look like a password, a
// ticket or a token have their values masked before anything is stored.
TL_EXPORT void UploadUserTraceInfo(const char16_t *userName, const char16_t *productName, const char16_t *funcName,
                                   const char16_t *funcData, const char16_t *remarks, const char16_t *furtherInfo,
                                   const char16_t *tags);
// Uploads what is cached now and waits, at most timeoutMs, until nothing is
// left; 1 when everything was uploaded, 0 when records remain (the service
// is unreachable, or the time ran out).
TL_EXPORT int WaitForUpLoadUserTraceLog(int timeoutMs);
// Stops uploading: queued records are written to the cache, the upload
// thread ends. Returns within a few seconds even while an upload hangs.
TL_EXPORT void TerminateUpLoadTraceLog(void);
// Writes the machine's identifier as the string value valueName of the key
// keyPath under the current user's hive; 1 on success.
TL_EXPORT int WriteHardWardID(const char16_t *valueName, const char16_t *keyPath);
// Records the cache had to drop to stay within its size, over all runs.
TL_EXPORT long long GetDroppedUserTraceCount(void);

#ifdef __cplusplus
}
#endif
