// Reads and writes at explicit file offsets on a `SysFileCell`, leaving the descriptor's own
// position alone, and the length of an open file. The database file uses these so that where a
// block goes never depends on where an earlier read or write left the file position.
//
// Conventions: loops on EINTR and short counts; a count below the length asked for means end of
// file (read) or an error (both). Offsets above INT64_MAX are refused (0 bytes).
// Thread safety: no state besides the cell; one cell is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/platform/sys_file.h"

// Reads up to `length` bytes at `offset` into `buffer`. Returns the bytes read: `length`
// normally, fewer at end of file or on an error after some bytes, 0 for a null cell or buffer,
// an offset the system cannot address, or an error before any byte.
// REQUIRES: `buffer` has room for `length` bytes. The thread that owns the cell.
size_t SysFileReadAt(SysFileCell* cell, void* buffer, size_t length, uint64_t offset);

// Writes `length` bytes from `buffer` at `offset` (a write past the end leaves a hole). Returns
// the bytes written: `length` on success, fewer when the system refused the rest (for example a
// full disk), 0 for a null cell or buffer or an offset the system cannot address.
// The thread that owns the cell.
size_t SysFileWriteAt(SysFileCell* cell, const void* buffer, size_t length, uint64_t offset);

// Returns the current length of the open file, or -1 for a null cell or when fstat fails.
// The thread that owns the cell.
int64_t SysFileSizeOf(SysFileCell* cell);

// What moves whenever the open file's bytes change: its length and its status-change time.
struct SysFileChangeMarks {
  int64_t size = -1;
  int64_t changedNs = -1;
  bool operator==(const SysFileChangeMarks& other) const {
    return size == other.size && changedNs == other.changedNs;
  }
};
// The open file's change marks; both -1 for a null cell or when fstat fails.
// The thread that owns the cell.
SysFileChangeMarks SysFileChangeMarksOf(SysFileCell* cell);

// Fault-injection seam: `SysFileReadAt` and `SysFileWriteAt` reach the system through this table
// (each entry behaves like pread/pwrite: -1 with errno on failure). Tests only.
struct PositionalIoCalls {
  int64_t (*pread)(int fd, void* buffer, size_t length, int64_t offset);
  int64_t (*pwrite)(int fd, const void* buffer, size_t length, int64_t offset);
};

// The real system calls; a fake table forwards to these for what it does not falsify.
const PositionalIoCalls& PositionalIoRealCalls();

// Installs `calls` (null restores the real calls) and returns the table that was installed.
// REQUIRES: no other thread is inside a positional call; `calls` outlives its installation.
const PositionalIoCalls* PositionalIoSetCalls(const PositionalIoCalls* calls);
