#include "support/platform/whole_append.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/platform/file_lock.h"

namespace {

// The file's length; -1 when the system cannot tell.
int64_t LengthOf(const SysFileCell* cell) {
  struct stat info;
  return ::fstat(cell->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Whether the open file has lost its last name.
bool Removed(const SysFileCell* cell) {
  struct stat info;
  return ::fstat(cell->fd, &info) == 0 && info.st_nlink == 0;
}

// Whether `name` still leads to the file open in `cell`.
bool StillNamed(const SysFileCell* cell, const char* name) {
  struct stat open;
  struct stat named;
  return ::fstat(cell->fd, &open) == 0 && ::stat(name, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Cuts the file back to `length`, looping on EINTR. True when done.
bool CutBack(const SysFileCell* cell, int64_t length) {
  int result;
  do {
    result = ::ftruncate(cell->fd, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Takes the lock of the open file for one piece. Nothing when it is held (or the file system has
// none) and the file still has a name; else the piece's answer, with nothing written.
std::optional<WholeAppend> LockForPiece(FileLock& lock, const SysFileCell* cell, int lockWaitMs) {
  switch (lock.LockOpenFile(cell, FileLockMode::kExclusive, lockWaitMs)) {
    case FileLockResult::kLocked: break;
    case FileLockResult::kTimedOut: return WholeAppend::kBusy;
    case FileLockResult::kFailed: return WholeAppend::kNotWritten;
  }
  if (Removed(cell)) return WholeAppend::kRemoved;
  return std::nullopt;
}

// Appends the piece whole or cuts it back off. REQUIRES: the caller holds the file's lock (or
// the file system has none).
WholeAppend AppendHeld(SysFileCell* cell, const void* buffer, size_t length) {
  const int64_t before = LengthOf(cell);
  const size_t written = SysFileWrite(cell, buffer, length);
  if (written == length) return WholeAppend::kWritten;
  if (written == 0) return WholeAppend::kNotWritten;
  // Under the lock the file ends with our bytes; without one (a file system that has no locks)
  // it does only while its length says that nobody else wrote since.
  const bool ours = before >= 0 && LengthOf(cell) == before + static_cast<int64_t>(written);
  return ours && CutBack(cell, before) ? WholeAppend::kNotWritten : WholeAppend::kPartLeft;
}

}  // namespace

WholeAppend SysFileAppendWhole(SysFileCell* cell, const void* buffer, size_t length,
                               int lockWaitMs) {
  if (cell == nullptr || buffer == nullptr) return WholeAppend::kNotWritten;
  if (length == 0) return WholeAppend::kWritten;
  FileLock lock;
  if (const std::optional<WholeAppend> refused = LockForPiece(lock, cell, lockWaitMs)) {
    return *refused;
  }
  return AppendHeld(cell, buffer, length);
}

WholeAppend SysFileAppendFirstBytes(SysFileCell* cell, const char* name, const void* bytes,
                                    size_t length, const char* lineEnd, int lockWaitMs) {
  if (cell == nullptr || name == nullptr || (bytes == nullptr && length > 0)) {
    return WholeAppend::kNotWritten;
  }
  if (length == 0) return WholeAppend::kWritten;
  FileLock lock;
  if (const std::optional<WholeAppend> refused = LockForPiece(lock, cell, lockWaitMs)) {
    return *refused;
  }
  // Pieces of other writers came first: the first bytes start a line of their own after them.
  std::string piece;
  if (LengthOf(cell) != 0 && lineEnd != nullptr) piece = lineEnd;
  piece.append(static_cast<const char*>(bytes), length);
  const WholeAppend result = AppendHeld(cell, piece.data(), piece.size());
  // Still under the lock: a writer that opened the empty file meanwhile finds it removed before
  // it puts anything into it.
  if (result != WholeAppend::kWritten && LengthOf(cell) == 0 && StillNamed(cell, name)) {
    ::unlink(name);
  }
  return result;
}
