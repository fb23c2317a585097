/*
 * Measures a volume through a replaceable function held in an atomic pointer, by default one built
 * on statvfs.
 */
#include "support/platform/volume_space.h"

#include <sys/statvfs.h>

#include <atomic>

namespace {

std::atomic<VolumeSpaceQuery> gQuery{SystemVolumeSpace};

}  // namespace

int SystemVolumeSpace(const char* path, uint64_t* available, uint64_t* total, uint64_t* used) {
  *available = 0;
  *total = 0;
  *used = 0;
  struct statvfs info;
  if (path == nullptr || ::statvfs(path, &info) != 0) return -1;
  // Block counts are in f_frsize units, with f_bsize standing in when that is 0. With unit 4096,
  // 1000 blocks, 300 free and 250 available, used is 700 * 4096 = 2867200 and available 1024000.
  const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  *available = static_cast<uint64_t>(info.f_bavail) * unit;
  *total = static_cast<uint64_t>(info.f_blocks) * unit;
  *used = static_cast<uint64_t>(info.f_blocks - info.f_bfree) * unit;
  return 0;
}

int QueryVolumeSpace(const char* path, uint64_t* available, uint64_t* total, uint64_t* used) {
  const int result = gQuery.load()(path, available, total, used);
  // Clears whatever an installed query left behind when it failed.
  if (result != 0) {
    *available = 0;
    *total = 0;
    *used = 0;
  }
  return result;
}

VolumeSpaceQuery VolumeSpaceSetQuery(VolumeSpaceQuery query) {
  return gQuery.exchange(query != nullptr ? query : SystemVolumeSpace);
}
