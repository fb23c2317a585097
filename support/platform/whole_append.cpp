#include "support/platform/whole_append.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "support/platform/file_lock.h"

namespace {

// The file's length; -1 when the system cannot tell.
int64_t LengthOf(const SysFileCell* cell) {
  struct stat info;
  return ::fstat(cell->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Cuts the file back to `length`, looping on EINTR. True when done.
bool CutBack(const SysFileCell* cell, int64_t length) {
  int result;
  do {
    result = ::ftruncate(cell->fd, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

WholeAppend SysFileAppendWhole(SysFileCell* cell, const void* buffer, size_t length,
                               int lockWaitMs) {
  if (cell == nullptr || buffer == nullptr) return WholeAppend::kNotWritten;
  if (length == 0) return WholeAppend::kWritten;
  FileLock lock;
  switch (lock.LockOpenFile(cell, FileLockMode::kExclusive, lockWaitMs)) {
    case FileLockResult::kLocked: break;
    case FileLockResult::kTimedOut: return WholeAppend::kBusy;
    case FileLockResult::kFailed: return WholeAppend::kNotWritten;
  }
  const int64_t before = LengthOf(cell);
  const size_t written = SysFileWrite(cell, buffer, length);
  if (written == length) return WholeAppend::kWritten;
  if (written == 0) return WholeAppend::kNotWritten;
  // Under the lock the file ends with our bytes; without one (a file system that has no locks)
  // it does only while its length says that nobody else wrote since.
  const bool ours = before >= 0 && LengthOf(cell) == before + static_cast<int64_t>(written);
  return ours && CutBack(cell, before) ? WholeAppend::kNotWritten : WholeAppend::kPartLeft;
}
