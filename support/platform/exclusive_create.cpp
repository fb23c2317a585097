/*
 * Creates a file with O_EXCL, which makes the existence check and the creation one atomic step,
 * then hands the descriptor over in a cell.
 */
#include "support/platform/exclusive_create.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <new>

SysFileCell* SysFileCreateNew(const char* name, bool* exists) {
  if (exists != nullptr) *exists = false;
  if (name == nullptr) return nullptr;
  int fd;
  do {
    fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (exists != nullptr) *exists = errno == EEXIST;
    return nullptr;
  }
  SysFileCell* cell = new (std::nothrow) SysFileCell{fd};
  // Without a cell, nothing would own the descriptor.
  if (cell == nullptr) ::close(fd);
  return cell;
}
