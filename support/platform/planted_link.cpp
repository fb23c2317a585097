#include "support/platform/planted_link.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "support/platform/open_regular.h"

namespace {

// Whether an account other than this one (and root) may change the entries of the folder `fd`.
bool OthersMayChangeEntries(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return true;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
         (status.st_uid != ::geteuid() && status.st_uid != 0);
}

}  // namespace

SysFileCell* SysFileOpenRefusingPlantedLink(const char* name, bool* plantedLink) {
  if (plantedLink != nullptr) *plantedLink = false;
  if (name == nullptr || name[0] == '\0') return nullptr;
  // The name is opened from the folder that was judged, so a folder put in its place meanwhile
  // is never the one read from.
  const int folder = OpenParentFolder(name, O_PATH);
  if (folder < 0) return nullptr;
  const char* slash = std::strrchr(name, '/');
  const char* base = slash == nullptr ? name : slash + 1;
  const bool guarded = OthersMayChangeEntries(folder);
  const int fd = OpenRegularFileAt(folder, base, O_RDONLY | (guarded ? O_NOFOLLOW : 0));
  const int error = errno;
  ::close(folder);
  if (fd < 0) {
    // O_NOFOLLOW meets a link with ELOOP.
    if (plantedLink != nullptr) *plantedLink = guarded && error == ELOOP;
    return nullptr;
  }
  SysFileCell* cell = new (std::nothrow) SysFileCell{fd};
  if (cell == nullptr) ::close(fd);
  return cell;
}
