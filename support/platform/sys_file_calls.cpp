/*
 * Routes file calls through one atomic pointer to a table of functions, which starts at the real
 * system calls. SysFileSetCalls swaps the pointer and SysFileActiveCalls reads it afresh at each
 * call, so a caller that keeps the reference stays on the old table.
 */
#include "support/platform/sys_file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace {

int64_t RealRead(int fd, void* buffer, size_t length) { return ::read(fd, buffer, length); }
int64_t RealWrite(int fd, const void* buffer, size_t length) {
  return ::write(fd, buffer, length);
}
int RealFsync(int fd) {
#ifdef QUORIN_FUZZ_NO_SYNC
  // The fuzz build runs on scratch files in memory, where forcing data to a disk buys nothing
  // and would cost most of every run.
  (void)fd;
  return 0;
#else
  return ::fsync(fd);
#endif
}
int RealClose(int fd) { return ::close(fd); }

// Names only the first five entries; renameNoReplace and link take their defaults from the struct.
const SysFileCalls kRealFileCalls = {RealRead, RealWrite, RealFsync, RealClose, SysFileRealSeek};

std::atomic<const SysFileCalls*> gActiveCalls{&kRealFileCalls};

}  // namespace

int64_t SysFileRealSeek(int fd, int64_t offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int SysFileRealRenameNoReplace(const char* from, const char* to) {
  // With this flag an existing `to` makes the call fail with EEXIST instead of being replaced.
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int SysFileRealLink(const char* from, const char* to) { return ::link(from, to); }

const SysFileCalls& SysFileRealCalls() { return kRealFileCalls; }

const SysFileCalls* SysFileSetCalls(const SysFileCalls* calls) {
  return gActiveCalls.exchange(calls != nullptr ? calls : &kRealFileCalls);
}

const SysFileCalls& SysFileActiveCalls() { return *gActiveCalls.load(); }
