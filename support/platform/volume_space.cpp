#include "support/platform/volume_space.h"

#include <sys/statvfs.h>

int QueryVolumeSpace(const char* path, uint64_t* available, uint64_t* total, uint64_t* used) {
  *available = 0;
  *total = 0;
  *used = 0;
  struct statvfs info;
  if (path == nullptr || ::statvfs(path, &info) != 0) return -1;
  const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  *available = static_cast<uint64_t>(info.f_bavail) * unit;
  *total = static_cast<uint64_t>(info.f_blocks) * unit;
  *used = static_cast<uint64_t>(info.f_blocks - info.f_bfree) * unit;
  return 0;
}
