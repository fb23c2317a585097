/*
 * Answers two questions about an open descriptor from its status flags and its fstat data, taking
 * a failed call as "no".
 */
#include "support/platform/open_file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool SysFileAppends(const SysFileCell* cell) {
  if (cell == nullptr) return false;
  const int flags = ::fcntl(cell->fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

bool SysFileBelongsToUserAlone(const SysFileCell* cell) {
  if (cell == nullptr) return false;
  struct stat status {};
  if (::fstat(cell->fd, &status) != 0) return false;
  // For the user's own file, mode 0644 passes and 0664 does not.
  return status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
