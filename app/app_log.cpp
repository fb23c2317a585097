// Opening and dropping the log held by AppGlobals. Workers write to it under logLock's mutex at
// any time, so the pointer changes only under that mutex, and an old log is deleted (its pieces
// written, its file forced to the disk and closed) only after it was taken out, outside the lock.
#include <new>

#include "app/app_globals.h"
#include "app/log_file.h"
#include "support/threads/mutex_lock.h"

void AppGlobals::OpenLog(const vqString& path) {
  logPath = path;
  std::unique_ptr<LogFile> old;
  {
    // Held also while the new file opens: the old log must have written its pieces and closed
    // its file before the new object finds the file's end, or the two would write over each other.
    vqMutexLock hold(logLock.mutex);
    old = std::move(logFile);
    if (old) old->Close();
    if (enableLogging.load()) {
      logFile.reset(new (std::nothrow) LogFile(logPath.c_str(), logCacheSlots.load(),
                                               productName.c_str(), clockSource.load()));
    }
  }
}

void AppGlobals::DropLog() {
  std::unique_ptr<LogFile> old;
  {
    vqMutexLock hold(logLock.mutex);
    old = std::move(logFile);
  }
}
