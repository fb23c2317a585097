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

#include "support/platform/sys_file_calls.h"

namespace {

// Opens the folder that holds `path` (read-only, close-on-exec); -1 when it cannot.
int OpenParentFolder(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (slash == path) return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const size_t length = static_cast<size_t>(slash - path);
  char* folder = new (std::nothrow) char[length + 1];
  if (folder == nullptr) return -1;
  std::memcpy(folder, path, length);
  folder[length] = '\0';
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  delete[] folder;
  return fd;
}

// Syncs the folder that holds `path`, so that a rename inside it is on the disk.
void SyncParentFolder(const char* path) {
  const int fd = OpenParentFolder(path);
  if (fd < 0) return;
  while (SysFileActiveCalls().fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// The characters mkostemp puts in place of the six X.
bool IsTemporaryNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether `entry` is `base` followed by ".~" and six such characters.
bool IsReplacementName(const char* entry, const char* base, size_t baseLength) {
  if (std::strncmp(entry, base, baseLength) != 0) return false;
  const char* tail = entry + baseLength;
  if (tail[0] != '.' || tail[1] != '~') return false;
  for (int i = 2; i < 8; ++i) {
    if (!IsTemporaryNameCharacter(tail[i])) return false;
  }
  return tail[8] == '\0';
}

}  // namespace

SysFileCell* CreateReplacementFile(const char* target, char* tempName, size_t tempNameSize,
                                   unsigned permissions) {
  if (tempName != nullptr && tempNameSize > 0) tempName[0] = '\0';
  if (target == nullptr || target[0] == '\0' || tempName == nullptr) return nullptr;
  const size_t length = std::strlen(target);
  if (tempNameSize < length + kReplacementNameExtra) return nullptr;
  std::memcpy(tempName, target, length);
  std::memcpy(tempName + length, ".~XXXXXX", 9);
  // mkostemp creates the file with O_EXCL and mode 0600, so it is new and ours alone.
  int fd;
  do {
    fd = ::mkostemp(tempName, O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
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

bool CommitReplacementFile(const char* tempName, const char* target, bool mayReplace) {
  if (tempName == nullptr || target == nullptr || tempName[0] == '\0' || target[0] == '\0') {
    return false;
  }
  if (mayReplace) {
    if (::rename(tempName, target) != 0) return false;
  } else if (::renameat2(AT_FDCWD, tempName, AT_FDCWD, target, RENAME_NOREPLACE) != 0) {
    // A file system without the no-replace rename: a hard link fails just the same when the
    // name is taken, and the temporary name is then dropped.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(tempName, target) != 0) return false;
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
  const int folderFd = OpenParentFolder(target);
  if (folderFd < 0) return;
  DIR* listing = ::fdopendir(folderFd);
  if (listing == nullptr) {
    ::close(folderFd);
    return;
  }
  while (const struct dirent* entry = ::readdir(listing)) {
    if (!IsReplacementName(entry->d_name, base, baseLength)) continue;
    // Only a regular file: a folder or anything else of that name was never ours.
    struct stat status;
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      ::unlinkat(folderFd, entry->d_name, 0);
    }
  }
  ::closedir(listing);  // closes folderFd too
}
