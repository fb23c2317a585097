/*
 * Answers path questions with one system call where that is enough, and resolves a path in full
 * before checking what it leads to. Failures come back as return values.
 */
#include "support/platform/path_status.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

vqPathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return kPathRegular;
  if (S_ISDIR(mode)) return kPathFolder;
  return kPathOther;
}

}  // namespace

vqPathQuery QueryPathStatus(const char* path, vqPathStatus* status) {
  std::memset(status, 0, sizeof *status);
  // An empty path names no entry, so it counts as missing, while a null one counts as unreadable.
  if (path == nullptr || path[0] == '\0') return path == nullptr ? kPathUnreadable : kPathMissing;
  struct statx info;
  if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? kPathMissing : kPathUnreadable;
  }
  status->kind = KindOf(info.stx_mode);
  status->size = static_cast<int64_t>(info.stx_size);
  status->accessTime = info.stx_atime.tv_sec;
  status->writeTime = info.stx_mtime.tv_sec;
  // The returned mask tells whether the file system supplied a birth time.
  status->createTime =
      (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
  return kPathFound;
}

bool PathAccessAllowed(const char* path, int access) {
  if (path == nullptr) return false;
  int mode = 0;
  if ((access & kAccessRead) != 0) mode |= R_OK;
  if ((access & kAccessWrite) != 0) mode |= W_OK;
  if ((access & kAccessExecute) != 0) mode |= X_OK;
  // With no access bits asked for, the check is only that the path exists.
  if (mode == 0) mode = F_OK;
  // AT_EACCESS checks the effective ids; without it the real ids would be used.
  return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0;
}

bool ResolveRegularFile(const char* path, char* real, size_t realSize, unsigned* permissions) {
  if (path == nullptr || real == nullptr || permissions == nullptr) return false;
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return false;
  struct stat info;
  const size_t length = std::strlen(resolved);
  // The length must be strictly below `realSize` to leave room for the terminator: a 10-character
  // path needs 11 bytes.
  const bool fits = length < realSize && ::stat(resolved, &info) == 0 && S_ISREG(info.st_mode);
  if (fits) {
    std::memcpy(real, resolved, length + 1);
    *permissions = static_cast<unsigned>(info.st_mode) & 07777;
  }
  std::free(resolved);
  return fits;
}
