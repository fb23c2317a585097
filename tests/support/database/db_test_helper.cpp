/*
 * Counts reads by installing a call table that raises one shared counter and passes each call on;
 * constructing a counter resets it, so only one should be alive at a time.
 */
#include "db_test_helper.h"

#include "support/platform/positional_io.h"

namespace {
int gReads = 0;

const PositionalIoCalls kCountingCalls = {
    [](int fd, void* buffer, size_t length, int64_t offset) {
      // Counted before the call, so failed and short reads count too.
      ++gReads;
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    [](int fd, const void* buffer, size_t length, int64_t offset) {
      return PositionalIoRealCalls().pwrite(fd, buffer, length, offset);
    }};
}  // namespace

CountReads::CountReads() {
  gReads = 0;
  PositionalIoSetCalls(&kCountingCalls);
}

CountReads::~CountReads() { PositionalIoSetCalls(nullptr); }

int CountReads::Count() const { return gReads; }
