#include "tests/common/fail_writes.h"

#include <cerrno>

#include "support/platform/positional_io.h"

namespace {

int gWritesLeft = 0;
int gWritesDone = 0;

int64_t FailingPwrite(int fd, const void* buffer, size_t length, int64_t offset) {
  if (gWritesLeft <= 0) {
    errno = ENOSPC;
    return -1;
  }
  --gWritesLeft;
  ++gWritesDone;
  return PositionalIoRealCalls().pwrite(fd, buffer, length, offset);
}

const PositionalIoCalls kFailingCalls = {
    [](int fd, void* buffer, size_t length, int64_t offset) {
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    FailingPwrite};

}  // namespace

FailWritesAfter::FailWritesAfter(int allowed) {
  gWritesLeft = allowed;
  gWritesDone = 0;
  PositionalIoSetCalls(&kFailingCalls);
}

FailWritesAfter::~FailWritesAfter() { PositionalIoSetCalls(nullptr); }

int FailWritesAfter::Used() const { return gWritesDone; }
