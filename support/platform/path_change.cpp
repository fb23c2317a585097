#include "support/platform/path_change.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

vqFolderCreate CreateFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') return kFolderFailed;
  if (::mkdir(path, 0700) == 0) return kFolderCreated;
  if (errno != EEXIST) return kFolderFailed;
  // EEXIST also comes for a file or a dangling link in the way: only a folder will do.
  struct stat info;
  return (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) ? kFolderExists : kFolderFailed;
}

int RemoveFileEntry(const char* path) {
  if (path == nullptr) return 1;
  // unlink() never removes a folder (EISDIR), unlike remove().
  return ::unlink(path) == 0 ? 0 : 1;
}
