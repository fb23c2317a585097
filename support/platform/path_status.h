// File-system queries on a path: what kind of entry it is, its size and times, and what the
// calling process may do with it. No descriptor is left open; nothing here blocks on a FIFO.
// Every function may be called from any thread; none keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

enum vqPathKind : int {
  kPathRegular = 0,  // a regular file
  kPathFolder = 1,   // a directory
  kPathOther = 2,    // FIFO, device, socket
};

struct vqPathStatus {
  vqPathKind kind;
  int64_t size;        // bytes; meaningful for regular files
  int64_t accessTime;  // seconds since 1970
  int64_t writeTime;   // last change of the contents
  int64_t createTime;  // birth time where the file system records it, else last status change
};

enum vqPathQuery : int {
  kPathFound = 0,       // status filled
  kPathMissing = 1,     // no entry of that name (or a path component is not a folder)
  kPathUnreadable = 2,  // the entry's status cannot be read (permissions, I/O, null path ...)
};

// Fills `status` for `path` (following symbolic links). Returns kPathFound; kPathMissing or
// kPathUnreadable with `status` zeroed otherwise.
vqPathQuery QueryPathStatus(const char* path, vqPathStatus* status);

enum vqPathAccess : int {
  kAccessRead = 1,
  kAccessWrite = 2,
  kAccessExecute = 4,
};

// True when the calling process (its effective ids) may use `path` in every way of `access` (a
// combination of vqPathAccess bits) as the permission bits say; false otherwise or for a null path.
bool PathAccessAllowed(const char* path, int access);

// Room for the longest real path the system gives, with its terminator.
inline constexpr size_t kRealPathSize = 4096;

// For `path` naming an existing regular file (symbolic links followed): its real path (absolute,
// every link resolved, no "." or ".." left) in real[0..realSize) and its permission bits
// (07777) in *permissions. False when the path is null, missing, not a regular file in the end,
// cannot be resolved, or its real path does not fit; the outputs are then left alone.
bool ResolveRegularFile(const char* path, char* real, size_t realSize, unsigned* permissions);
