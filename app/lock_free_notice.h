// Telling the user that files are written without a lock: where the file system has none
// (support/platform/file_lock.h), the configuration file and the stored lists are still written,
// but no longer kept apart from another running instance of the program. Said once.
#pragma once

class AppGlobals;

// The words of the notice: kLockFreeNotice followed by the path, then kLockFreeAdvice.
inline constexpr char kLockFreeNotice[] = "File locks are not supported for ";
inline constexpr char kLockFreeAdvice[] =
    "Settings and stored lists are written without them: do not change them from two running "
    "instances at once";

// Reports the notice for `path` (log and status window) unless this AppGlobals told it before;
// before the windows exist (start-up opens the lists) it is also kept as a start-up notice, which
// the status window shows once it exists. Start-up or the GUI thread (lock flag 0).
void TellWrittenWithoutLock(AppGlobals& app, const char* path);
