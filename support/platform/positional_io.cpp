/*
 * Reads and writes at explicit offsets, leaving the descriptor's own file position alone. Each
 * transfer checks its range, loads the current call table and hands TransferFully a step that
 * continues from the bytes done so far. The table pointer is atomic and shared by all transfers;
 * size and change marks come straight from fstat.
 */
#include "support/platform/positional_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "support/platform/transfer_fully.h"

namespace {

int64_t RealPread(int fd, void* buffer, size_t length, int64_t offset) {
  return ::pread(fd, buffer, length, static_cast<off_t>(offset));
}
int64_t RealPwrite(int fd, const void* buffer, size_t length, int64_t offset) {
  return ::pwrite(fd, buffer, length, static_cast<off_t>(offset));
}

const PositionalIoCalls kRealPositionalCalls = {RealPread, RealPwrite};
std::atomic<const PositionalIoCalls*> gCalls{&kRealPositionalCalls};

// True when [offset, offset + length) lies within what a file offset can hold.
bool Addressable(uint64_t offset, size_t length) {
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  // Subtracting from kMax avoids the wrap that offset + length could have; the first test keeps
  // the subtraction from going below zero.
  return offset <= kMax && length <= kMax - offset;
}

}  // namespace

size_t SysFileReadAt(SysFileCell* cell, void* buffer, size_t length, uint64_t offset) {
  if (cell == nullptr || buffer == nullptr || !Addressable(offset, length)) return 0;
  // Loaded once, so a table swapped in meanwhile does not affect this transfer.
  const PositionalIoCalls& calls = *gCalls.load();
  auto* out = static_cast<unsigned char*>(buffer);
  return TransferFully(length, [&](size_t done) {
    // Buffer and offset advance together: with 4096 of 10000 bytes done from offset 100, the next
    // call asks for 5904 bytes at 4196.
    return calls.pread(cell->fd, out + done, length - done, static_cast<int64_t>(offset + done));
  });
}

size_t SysFileWriteAt(SysFileCell* cell, const void* buffer, size_t length, uint64_t offset) {
  if (cell == nullptr || buffer == nullptr || !Addressable(offset, length)) return 0;
  const PositionalIoCalls& calls = *gCalls.load();
  const auto* in = static_cast<const unsigned char*>(buffer);
  return TransferFully(length, [&](size_t done) {
    return calls.pwrite(cell->fd, in + done, length - done, static_cast<int64_t>(offset + done));
  });
}

int64_t SysFileSizeOf(SysFileCell* cell) {
  if (cell == nullptr) return -1;
  struct stat info;
  if (::fstat(cell->fd, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

SysFileChangeMarks SysFileChangeMarksOf(SysFileCell* cell) {
  SysFileChangeMarks marks;
  struct stat info;
  if (cell == nullptr || ::fstat(cell->fd, &info) != 0) return marks;
  marks.size = static_cast<int64_t>(info.st_size);
  // Seconds and nanoseconds join into one number: 3 s and 5 ns give 3000000005.
  marks.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return marks;
}

const PositionalIoCalls& PositionalIoRealCalls() { return kRealPositionalCalls; }

// Only the pointer is kept, so the table must outlive its use. Returns the previous table, which
// can be passed back to restore it; null selects the real calls.
const PositionalIoCalls* PositionalIoSetCalls(const PositionalIoCalls* calls) {
  return gCalls.exchange(calls != nullptr ? calls : &kRealPositionalCalls);
}
