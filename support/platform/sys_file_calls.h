// Fault-injection seam of the low-level file layer. `SysFileRead`, `SysFileWrite`, `SysFileFlush`,
// `SysFileClose`, `SysFileSeek` and `SysFileTell` (and the folder sync after a replacement file's
// rename, and that file's rename or link into a name that must be free) reach the system through
// the table installed here, so a test can make them meet EINTR, short counts, a full disk
// (ENOSPC), a failing fsync or close, or a file system without the no-replace rename or hard
// links, without a real fault. The program itself never installs a table.
#pragma once

#include <cstddef>
#include <cstdint>

// lseek() itself.
int64_t SysFileRealSeek(int fd, int64_t offset, int whence);
// renameat2() with RENAME_NOREPLACE, and link(), each of two paths.
int SysFileRealRenameNoReplace(const char* from, const char* to);
int SysFileRealLink(const char* from, const char* to);

// Each entry behaves like the system call of its name: -1 with errno set on failure. A table that
// leaves out `seek`, `renameNoReplace` or `link` gets the real call.
struct SysFileCalls {
  int64_t (*read)(int fd, void* buffer, size_t length);
  int64_t (*write)(int fd, const void* buffer, size_t length);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int64_t (*seek)(int fd, int64_t offset, int whence) = SysFileRealSeek;
  int (*renameNoReplace)(const char* from, const char* to) = SysFileRealRenameNoReplace;
  int (*link)(const char* from, const char* to) = SysFileRealLink;
};

// The real system calls; a fake table forwards to these for the calls it does not falsify. In the
// fuzz build (QUORIN_FUZZ_NO_SYNC) its fsync does nothing.
const SysFileCalls& SysFileRealCalls();

// Installs `calls` (null restores the real calls) and returns the table that was installed.
// `calls` must stay alive until it is replaced. REQUIRES: no other thread is inside a SysFile call
// (tests only).
const SysFileCalls* SysFileSetCalls(const SysFileCalls* calls);

// The table in force (never null). Any thread.
const SysFileCalls& SysFileActiveCalls();
