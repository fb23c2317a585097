/*
 * Replaces the positional I/O calls with a table whose writes first use up an allowance, then fail
 * a set number of times, then go through again. The counters are shared by the whole file, so each
 * new FailWritesAfter resets them before it installs the table.
 */
#include "tests/common/fail_writes.h"

#include <cerrno>

#include "support/platform/positional_io.h"

namespace {

int gWritesLeft = 0;
int gFailuresLeft = -1;  // negative: for ever
int gWritesDone = 0;
int gWritesFailed = 0;

int64_t FailingPwrite(int fd, const void* buffer, size_t length, int64_t offset) {
  // With allowed = 2 and failing = 1, two writes pass, the third fails and brings gFailuresLeft to
  // 0, and later ones pass; -1 is never lowered.
  if (gWritesLeft <= 0 && gFailuresLeft != 0) {
    if (gFailuresLeft > 0) --gFailuresLeft;
    ++gWritesFailed;
    errno = ENOSPC;
    return -1;
  }
  if (gWritesLeft > 0) --gWritesLeft;
  ++gWritesDone;
  return PositionalIoRealCalls().pwrite(fd, buffer, length, offset);
}

const PositionalIoCalls kFailingCalls = {
    [](int fd, void* buffer, size_t length, int64_t offset) {
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    FailingPwrite};

}  // namespace

FailWritesAfter::FailWritesAfter(int allowed, int failing) {
  gWritesLeft = allowed;
  gFailuresLeft = failing < 0 ? -1 : failing;
  gWritesDone = 0;
  gWritesFailed = 0;
  PositionalIoSetCalls(&kFailingCalls);
}

FailWritesAfter::~FailWritesAfter() { PositionalIoSetCalls(nullptr); }

int FailWritesAfter::Used() const { return gWritesDone; }

int FailWritesAfter::WritesFailed() const { return gWritesFailed; }
