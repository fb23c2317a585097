// Setting a file's access and modification times by path: a received file gets back the time the
// sender's copy was last written. Any thread.
#pragma once

#include <cstdint>

// Sets `path`'s last access and last write times to `accessTime` and `writeTime` (seconds since
// 1970). A symbolic link is changed itself, never followed. Returns 0; -1 when `path` is null or
// the system refuses (missing entry, no permission, a time it cannot hold).
int SetPathTimes(const char* path, int64_t accessTime, int64_t writeTime);
