#include "support/files/file_utils.h"

#include <cstring>
#include <new>

#include "support/platform/path_change.h"

namespace {

// Makes the folder `prefix` unless it is one already; false when it cannot be had.
bool EnsureFolder(const char* prefix) {
  return IsDirectory(prefix) || CreateFolder(prefix) != kFolderFailed;
}

}  // namespace

int MakeDirectoryPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return 1;
  if (IsDirectory(path)) return 0;
  // Work on a copy: the caller's text stays as it was, and no length limit applies.
  const size_t length = std::strlen(path);
  char* walk = new (std::nothrow) char[length + 1];
  if (walk == nullptr) return 1;
  std::memcpy(walk, path, length + 1);
  int result = 0;
  // Each '/' after a non-separator ends a component: the text before it names a folder. A leading
  // '/' (the root) and runs of separators name nothing new.
  for (size_t i = 1; i < length && result == 0; ++i) {
    if (walk[i] != '/' || walk[i - 1] == '/') continue;
    walk[i] = '\0';
    if (!EnsureFolder(walk)) result = 1;
    walk[i] = '/';
  }
  if (result == 0) {
    size_t end = length;
    while (end > 1 && walk[end - 1] == '/') --end;
    walk[end] = '\0';
    if (!EnsureFolder(walk)) result = 1;
  }
  delete[] walk;
  return result;
}

int RemoveFile(const char* path) {
  // unlink() refuses folders; a missing entry and any refusal both give 1.
  return RemoveFileEntry(path);
}
