#include "support/platform/sys_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "support/platform/open_regular.h"
#include "support/platform/replace_file.h"
#include "support/platform/sys_file_calls.h"
#include "support/platform/transfer_fully.h"
#include "support/platform/whole_append.h"

static_assert(sizeof(off_t) == 8, "64-bit file positions are required");

// O_NONBLOCK makes the open itself return at once on a FIFO, which is then refused; it is cleared
// again so that reads and writes on the regular file behave normally.
int OpenRegularFile(const char* name, int flags) {
  return OpenRegularFileAt(AT_FDCWD, name, flags);
}

int OpenRegularFileAt(int folderFd, const char* name, int flags) {
  if (name == nullptr) return -1;
  int fd;
  do {
    fd = ::openat(folderFd, name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenParentFolder(const char* path, int flags) {
  const char* slash = std::strrchr(path, '/');
  const int all = flags | O_DIRECTORY | O_CLOEXEC;
  if (slash == nullptr) return ::open(".", all);
  if (slash == path) return ::open("/", all);
  const std::string folder(path, static_cast<size_t>(slash - path));
  return ::open(folder.c_str(), all);
}

namespace {

SysFileCell* MakeCell(int fd) {
  if (fd < 0) return nullptr;
  SysFileCell* cell = new (std::nothrow) SysFileCell{fd};
  if (cell == nullptr) ::close(fd);
  return cell;
}

}  // namespace

SysFileCell* SysFileCreate(const char* name) {
  return MakeCell(OpenRegularFile(name, O_RDWR | O_CREAT | O_TRUNC));
}

SysFileCell* SysFileOpen(const char* name, int writable) {
  return MakeCell(OpenRegularFile(name, writable != 0 ? O_RDWR : O_RDONLY));
}

namespace {

// What one try at making a file with its first bytes came to.
enum class Making {
  kMade,         // this call made it
  kNameTaken,    // another writer made it first
  kCannotPlace,  // the file system can neither rename without replacing nor link
  kFailed,       // the private file could not be made or written
};

// Tries to make `name` holding bytes[0..length): they go to a private file beside it first, which
// is then renamed into place only while nothing has that name. It is renamed before its cell is
// closed, so that the cell's lock keeps it from being swept as a dead maker's meanwhile.
Making MakeWithFirstBytes(const char* name, const void* bytes, size_t length) {
  std::string temporary(std::strlen(name) + kReplacementNameExtra, '\0');
  SysFileCell* cell = CreateReplacementFile(name, temporary.data(), temporary.size());
  if (cell == nullptr) return Making::kFailed;
  Making made = Making::kFailed;
  if (length == 0 || SysFileWrite(cell, bytes, length) == length) {
    if (CommitReplacementFile(temporary.c_str(), name, false)) {
      made = Making::kMade;
    } else {
      made = errno == EEXIST ? Making::kNameTaken : Making::kCannotPlace;
    }
  }
  (void)SysFileClose(cell);  // once in place, a failed close takes nothing away
  if (made != Making::kMade) DiscardReplacementFile(temporary.c_str());
  return made;
}

// How long the first bytes of a file made by an exclusive create wait for another writer that
// appends its piece to the new file: one short write.
constexpr int kFirstBytesLockWaitMs = 200;

// Makes `name` by an exclusive create and appends bytes[0..length) to it, for a file system that
// can place no private file without replacing (some FUSE and shared-folder mounts). Another writer
// may open the file between the two steps and put its pieces first: the first bytes then follow
// them on a line of their own (SysFileAppendFirstBytes). Null when the name is taken, or the file
// or its first bytes are refused (the file is then removed again while nothing else is in it).
SysFileCell* MakeExclusively(const char* name, const void* bytes, size_t length,
                             const char* lineEnd) {
  SysFileCell* cell = MakeCell(OpenRegularFile(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL));
  if (cell != nullptr && SysFileAppendFirstBytes(cell, name, bytes, length, lineEnd,
                                                 kFirstBytesLockWaitMs) != WholeAppend::kWritten) {
    (void)SysFileClose(cell);
    return nullptr;
  }
  return cell;
}

// Tries of SysFileOpenAppend: a name another instance takes (or a file someone removes) between
// two steps only costs a try.
constexpr int kAppendOpenTries = 3;

}  // namespace

SysFileCell* SysFileOpenAppend(const char* name, const void* firstBytes, size_t firstLength,
                               const char* lineEnd, bool* created) {
  if (created != nullptr) *created = false;
  if (name == nullptr || (firstBytes == nullptr && firstLength > 0)) return nullptr;
  // Private files of makers killed before their rename; a live maker's stays.
  RemoveReplacementLeftovers(name);
  for (int tries = 0; tries < kAppendOpenTries; ++tries) {
    const int fd = OpenRegularFile(name, O_WRONLY | O_APPEND);
    if (fd >= 0 || errno != ENOENT) return MakeCell(fd);
    // Made whole, never empty and then written: another instance that opened it in between would
    // put its reports before the first bytes. Of two instances starting at once only one makes
    // the file; the other finds it made and appends.
    SysFileCell* cell = nullptr;
    switch (MakeWithFirstBytes(name, firstBytes, firstLength)) {
      case Making::kMade:
        // Null when someone removed it already: the next try makes it again.
        cell = MakeCell(OpenRegularFile(name, O_WRONLY | O_APPEND));
        break;
      case Making::kCannotPlace:
        cell = MakeExclusively(name, firstBytes, firstLength, lineEnd);
        break;
      case Making::kNameTaken:
      case Making::kFailed:
        break;
    }
    if (cell != nullptr) {
      if (created != nullptr) *created = true;
      return cell;
    }
  }
  return nullptr;
}

int SysFileClose(SysFileCell* cell) {
  if (cell == nullptr) return 0;
  int fd = cell->fd;
  delete cell;
  // Never retried: Linux releases the descriptor even when close() reports an error, and by the
  // time of a retry the number may belong to a file another thread has just opened. EINTR means
  // the descriptor is gone and nothing was lost.
  if (SysFileActiveCalls().close(fd) != 0 && errno != EINTR) return 1;
  return 0;
}

int SysFileFlush(SysFileCell* cell) {
  if (cell == nullptr) return 0;
  int result;
  do {
    result = SysFileActiveCalls().fsync(cell->fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : 1;
}

size_t SysFileRead(SysFileCell* cell, void* buffer, size_t length) {
  if (cell == nullptr || buffer == nullptr) return 0;
  const SysFileCalls& calls = SysFileActiveCalls();
  char* bytes = static_cast<char*>(buffer);
  return TransferFully(length, [&](size_t done) {
    return calls.read(cell->fd, bytes + done, length - done);
  });
}

size_t SysFileWrite(SysFileCell* cell, const void* buffer, size_t length) {
  if (cell == nullptr || buffer == nullptr) return 0;
  const SysFileCalls& calls = SysFileActiveCalls();
  const char* bytes = static_cast<const char*>(buffer);
  cell->writeFoundNoSpace = false;
  return TransferFully(length, [&](size_t done) {
    const int64_t moved = calls.write(cell->fd, bytes + done, length - done);
    if (moved < 0 && (errno == ENOSPC || errno == EDQUOT)) cell->writeFoundNoSpace = true;
    return moved;
  });
}

int64_t SysFileSeek(SysFileCell* cell, int64_t offset, int whence) {
  if (cell == nullptr) return -1;
  int origin;
  switch (whence) {
    case kSysFileFromStart: origin = SEEK_SET; break;
    case kSysFileFromCurrent: origin = SEEK_CUR; break;
    case kSysFileFromEnd: origin = SEEK_END; break;
    default: return -1;
  }
  // lseek refuses a negative result (EINVAL) and leaves the position as it was.
  const int64_t position = SysFileActiveCalls().seek(cell->fd, offset, origin);
  return position < 0 ? -1 : position;
}

int64_t SysFileTell(SysFileCell* cell) {
  if (cell == nullptr) return -1;
  const int64_t position = SysFileActiveCalls().seek(cell->fd, 0, SEEK_CUR);
  return position < 0 ? -1 : position;
}

int SysFileExists(const char* name) {
  if (name == nullptr) return 0;
  struct stat info;
  if (::stat(name, &info) != 0) {
    // Only a missing entry counts as "not there": on EACCES, EIO or the like the caller must not
    // go on to create, and so truncate, a file that may well exist.
    return (errno == ENOENT || errno == ENOTDIR) ? 0 : 1;
  }
  return S_ISREG(info.st_mode) ? 1 : 0;
}

int64_t SysFileLength(const char* name) {
  int fd = OpenRegularFile(name, O_RDONLY);
  if (fd < 0) return -1;
  struct stat info;
  int64_t length = ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  ::close(fd);
  return length;
}
