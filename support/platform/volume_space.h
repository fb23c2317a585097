// Size of the file system (volume) holding a path. Any thread.
#pragma once

#include <cstdint>

// On success returns 0 with, in bytes: `available` = the free space this process may use (without
// the blocks reserved for the administrator, so a writer that checks it is not surprised),
// `total` = the file system's size, `used` = the space taken by files. Returns -1 when `path` is
// null or the file system cannot be queried; the outputs are then 0.
int QueryVolumeSpace(const char* path, uint64_t* available, uint64_t* total, uint64_t* used);

// Fault-injection seam: QueryVolumeSpace reaches the system through this function, so a test can
// make a volume look full (or unreadable) without filling a disk. Same contract as
// QueryVolumeSpace. The program itself never installs one.
using VolumeSpaceQuery = int (*)(const char* path, uint64_t* available, uint64_t* total,
                                 uint64_t* used);

// Installs `query` (null restores the system's) and returns the one that was installed.
// REQUIRES: no other thread is inside QueryVolumeSpace (tests only).
VolumeSpaceQuery VolumeSpaceSetQuery(VolumeSpaceQuery query);

// The system's query, for a fake that forwards the paths it does not falsify.
int SystemVolumeSpace(const char* path, uint64_t* available, uint64_t* total, uint64_t* used);
