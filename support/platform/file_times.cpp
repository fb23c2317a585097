/*
 * Sets both times in one utimensat call, in whole seconds; AT_FDCWD makes a relative path start at
 * the working directory.
 */
#include "support/platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

int SetPathTimes(const char* path, int64_t accessTime, int64_t writeTime) {
  if (path == nullptr) return -1;
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(accessTime);
  times[0].tv_nsec = 0;
  times[1].tv_sec = static_cast<time_t>(writeTime);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}
