/*
 * Answers questions about a path from one status query, refined where needed by permission checks,
 * a trial open or the volume's space figures. The functions with output parameters clear them
 * first, return -1 on failure and fill in results only once the query has succeeded. Each call
 * looks at the file system anew, so an answer can be out of date by the time the caller acts on
 * it.
 */
#include "support/files/file_utils.h"

#include <cstring>

#include "support/platform/path_status.h"
#include "support/platform/sys_file.h"
#include "support/platform/volume_space.h"

namespace {

// A plain char overload lets callers pass 0 or an int expression; the template below would deduce
// char from the pointer and int from the value, and fail to compile.
void Put(char* out, char value) {
  if (out != nullptr) *out = value;
}

template <typename T>
void Put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// True when the file can really be opened that way: the permission bits do not tell about
// read-only mounts, and the open refuses FIFOs and devices without blocking.
bool CanOpen(const char* path, int writable) {
  SysFileCell* cell = SysFileOpen(path, writable);
  if (cell == nullptr) return false;
  SysFileClose(cell);
  return true;
}

const char* BaseName(const char* path) {
  // Without a slash the whole path is the name; "/a/b" gives "b".
  const char* last = std::strrchr(path, '/');
  return last != nullptr ? last + 1 : path;
}

}  // namespace

bool FileExists(const char* path) {
  vqPathStatus status;
  return QueryPathStatus(path, &status) == kPathFound;
}

bool IsDirectory(const char* path) {
  vqPathStatus status;
  return QueryPathStatus(path, &status) == kPathFound && status.kind == kPathFolder;
}

bool IsRegularFile(const char* path) {
  vqPathStatus status;
  return QueryPathStatus(path, &status) == kPathFound && status.kind == kPathRegular;
}

int GetFileRights(const char* path, char* canRead, char* canWrite, char* isExecutable) {
  Put(canRead, 0);
  Put(canWrite, 0);
  Put(isExecutable, 0);
  vqPathStatus status;
  if (QueryPathStatus(path, &status) != kPathFound) return -1;
  Put(canRead, PathAccessAllowed(path, kAccessRead) ? 1 : 0);
  Put(canWrite, PathAccessAllowed(path, kAccessWrite) ? 1 : 0);
  // For a folder the execute bit means permission to enter it, so the flag stays 0 there.
  if (status.kind != kPathFolder) Put(isExecutable, PathAccessAllowed(path, kAccessExecute) ? 1 : 0);
  return 0;
}

int GetFileAccess(const char* path, char* exists, char* canWrite, char* canRead,
                  char* isExecutable) {
  Put(exists, 0);
  Put(canWrite, 0);
  Put(canRead, 0);
  Put(isExecutable, 0);
  vqPathStatus status;
  vqPathQuery query = QueryPathStatus(path, &status);
  // A missing path is a valid answer, so it returns 0 with exists at 0, unlike a status that
  // cannot be read.
  if (query == kPathMissing) return 0;
  if (query != kPathFound) return -1;
  char read = 0, write = 0, execute = 0;
  // Rights go into locals first: if the entry vanishes after the first query, this returns -1 with
  // the caller's outputs still 0.
  if (GetFileRights(path, &read, &write, &execute) != 0) return -1;
  Put(exists, 1);
  if (status.kind != kPathFolder) {
    // The open can only take a right away, and it is tried only when the permission check granted
    // that right.
    if (read != 0 && !CanOpen(path, 0)) read = 0;
    if (write != 0 && !CanOpen(path, 1)) write = 0;
  }
  Put(canRead, read);
  Put(canWrite, write);
  Put(isExecutable, execute);
  return 0;
}

int GetFileAccess(const char* path, char* exists, char* canWrite, char* canRead) {
  return GetFileAccess(path, exists, canWrite, canRead, nullptr);
}

int GetFileAttributeFlags(const char* path, char* readOnly, char* system, char* hidden,
                          char* archive) {
  Put(readOnly, 0);
  Put(system, 0);
  Put(hidden, 0);
  Put(archive, 0);
  vqPathStatus status;
  if (QueryPathStatus(path, &status) != kPathFound) return -1;
  const char* base = BaseName(path);
  // ".cfg" counts as hidden, but "." and ".." are folder references, not hidden names.
  bool dotName = base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0;
  Put(readOnly, PathAccessAllowed(path, kAccessWrite) ? 0 : 1);
  Put(system, status.kind == kPathOther ? 1 : 0);
  Put(hidden, dotName ? 1 : 0);
  return 0;
}

int GetFileTimes(const char* path, int64_t* accessTime, int64_t* writeTime, int64_t* createTime) {
  Put<int64_t>(accessTime, 0);
  Put<int64_t>(writeTime, 0);
  Put<int64_t>(createTime, 0);
  vqPathStatus status;
  if (QueryPathStatus(path, &status) != kPathFound) return -1;
  Put(accessTime, status.accessTime);
  Put(writeTime, status.writeTime);
  Put(createTime, status.createTime);
  return 0;
}

int64_t GetFileSize64(const char* path) {
  vqPathStatus status;
  // An empty file gives 0, so callers must test for a negative result to detect failure.
  if (QueryPathStatus(path, &status) != kPathFound || status.kind != kPathRegular) return -1;
  return status.size;
}

int GetDiskSpace(const char* root, int64_t* freeBytes, int64_t* totalBytes, int64_t* usedBytes) {
  Put<int64_t>(freeBytes, 0);
  Put<int64_t>(totalBytes, 0);
  Put<int64_t>(usedBytes, 0);
  uint64_t available = 0, total = 0, used = 0;
  if (QueryVolumeSpace(root, &available, &total, &used) != 0) return -1;
  const uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  // Counts above INT64_MAX are capped there, since the cast would otherwise turn them negative.
  Put(freeBytes, static_cast<int64_t>(available < kMax ? available : kMax));
  Put(totalBytes, static_cast<int64_t>(total < kMax ? total : kMax));
  Put(usedBytes, static_cast<int64_t>(used < kMax ? used : kMax));
  return 0;
}
