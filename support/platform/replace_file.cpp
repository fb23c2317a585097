#include "support/platform/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "support/platform/file_lock.h"
#include "support/platform/open_regular.h"
#include "support/platform/sys_file_calls.h"

namespace {

// Syncs the folder that holds `path`, so that a rename inside it is on the disk.
void SyncParentFolder(const char* path) {
  const int fd = OpenParentFolder(path, O_RDONLY);
  if (fd < 0) return;
  while (SysFileActiveCalls().fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The characters mkostemp puts in place of the six X.
bool IsTemporaryNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr size_t kMarkLength = sizeof kReplacementNameMark - 1;

// Whether `entry` is `base` followed by the mark and six such characters.
bool IsReplacementName(const char* entry, const char* base, size_t baseLength) {
  if (std::strncmp(entry, base, baseLength) != 0) return false;
  const char* tail = entry + baseLength;
  if (std::strncmp(tail, kReplacementNameMark, kMarkLength) != 0) return false;
  tail += kMarkLength;
  for (int i = 0; i < 6; ++i) {
    if (!IsTemporaryNameCharacter(tail[i])) return false;
  }
  return tail[6] == '\0';
}

// Tries of CreateReplacementFile: a sweep that takes the new file before its lock is on costs a
// try.
constexpr int kCreateTries = 3;

enum class Marking { kMarked, kSwept };

// Puts the live writer's lock on the new file `fd`, where it stays while the file is open.
// kSwept when a sweep has taken the file (or holds it to take it): the caller makes another. A
// file system without locks (or any other refusal) leaves the file unmarked, and no sweep there
// can take it either.
Marking MarkAsLive(int fd) {
  const SysFileCell cell{fd};
  FileLock lock;
  switch (lock.LockOpenFile(&cell, FileLockMode::kExclusive, 0)) {
    case FileLockResult::kLocked: lock.LeaveOnOpenFile(); break;
    case FileLockResult::kTimedOut: return Marking::kSwept;
    case FileLockResult::kFailed: return Marking::kMarked;
  }
  // A sweep may have found the file between its making and the lock, and removed it.
  struct stat status;
  return ::fstat(fd, &status) == 0 && status.st_nlink == 0 ? Marking::kSwept : Marking::kMarked;
}

// Removes the entry `name` of `folderFd` when it is a regular file of this account on which no
// live writer holds its lock, and the name still leads to the file that was locked. Where the
// file system has no locks, a live writer cannot be told from a dead one: the file stays.
void RemoveWhenNotLive(int folderFd, const char* name) {
  const int fd =
      ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat open;
  struct stat named;
  if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_uid == ::geteuid()) {
    const SysFileCell cell{fd};
    FileLock lock;
    if (lock.LockOpenFile(&cell, FileLockMode::kExclusive, 0) == FileLockResult::kLocked &&
        !lock.WithoutLock() && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
      ::unlinkat(folderFd, name, 0);
    }
  }  // the lock goes here
  ::close(fd);
}

}  // namespace

SysFileCell* CreateReplacementFile(const char* target, char* tempName, size_t tempNameSize,
                                   unsigned permissions) {
  if (tempName != nullptr && tempNameSize > 0) tempName[0] = '\0';
  if (target == nullptr || target[0] == '\0' || tempName == nullptr) return nullptr;
  const size_t length = std::strlen(target);
  if (tempNameSize < length + kReplacementNameExtra) return nullptr;
  int fd = -1;
  for (int tries = 0; tries < kCreateTries && fd < 0; ++tries) {
    std::memcpy(tempName, target, length);
    std::memcpy(tempName + length, kReplacementNameMark, kMarkLength);
    std::memcpy(tempName + length + kMarkLength, "XXXXXX", 7);
    // mkostemp creates the file with O_EXCL and mode 0600, so it is new and ours alone.
    do {
      fd = ::mkostemp(tempName, O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) break;
    if (MarkAsLive(fd) == Marking::kSwept) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    tempName[0] = '\0';
    return nullptr;
  }
  const bool permitted =
      permissions == kReplacementFilePermissions || ::fchmod(fd, permissions & 07777) == 0;
  SysFileCell* cell = permitted ? new (std::nothrow) SysFileCell{fd} : nullptr;
  if (cell == nullptr) {
    ::close(fd);
    ::unlink(tempName);
    tempName[0] = '\0';
  }
  return cell;
}

int HoldReplacementMark(const SysFileCell* cell) {
  return cell != nullptr ? ::fcntl(cell->fd, F_DUPFD_CLOEXEC, 0) : -1;
}

void ReleaseReplacementMark(int hold) {
  if (hold >= 0) ::close(hold);
}

bool CommitReplacementFile(const char* tempName, const char* target, bool mayReplace) {
  if (tempName == nullptr || target == nullptr || tempName[0] == '\0' || target[0] == '\0') {
    return false;
  }
  if (mayReplace) {
    if (::rename(tempName, target) != 0) return false;
  } else if (SysFileActiveCalls().renameNoReplace(tempName, target) != 0) {
    // A file system without the no-replace rename: a hard link fails just the same when the
    // name is taken, and the temporary name is then dropped.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (SysFileActiveCalls().link(tempName, target) != 0) return false;
    ::unlink(tempName);
  }
  SyncParentFolder(target);
  return true;
}

void DiscardReplacementFile(const char* tempName) {
  if (tempName == nullptr || tempName[0] == '\0') return;
  ::unlink(tempName);
}

void RemoveReplacementLeftovers(const char* target) {
  if (target == nullptr || target[0] == '\0') return;
  const char* slash = std::strrchr(target, '/');
  const char* base = slash == nullptr ? target : slash + 1;
  const size_t baseLength = std::strlen(base);
  const int folderFd = OpenParentFolder(target, O_RDONLY);
  if (folderFd < 0) return;
  DIR* listing = ::fdopendir(folderFd);
  if (listing == nullptr) {
    ::close(folderFd);
    return;
  }
  while (const struct dirent* entry = ::readdir(listing)) {
    if (IsReplacementName(entry->d_name, base, baseLength)) {
      RemoveWhenNotLive(folderFd, entry->d_name);
    }
  }
  ::closedir(listing);  // closes folderFd too
}
