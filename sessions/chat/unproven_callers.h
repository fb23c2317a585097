// UnprovenCallers: the callers of the chat server that were let go before they proved that they
// hold the key (silent, stalled, refused, or failed the exchange). The first such caller after a
// quiet interval is told in full, as any failed caller; it opens an interval, and the callers let
// go within it are only counted, then told together in one line when it is over (with how many
// there were and from where), which opens the next interval. So a flood of connections leaves a
// line an interval, and cannot bury the conversation or fill the log. A partner who typed another
// key is told in full when it is the first after a quiet interval; another try within the
// interval that fails again is only counted, like any other caller.
//
// Thread safety: any thread; one lock guards the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/text/vq_string.h"

// Addresses named in one line; callers from others are counted together.
inline constexpr size_t kUnprovenAddressesNamed = 4;

class UnprovenCallers {
 public:
  // One caller from `address`, let go at `nowMs` (MonotonicClockMs). True when it is the first
  // after a quiet interval: it is not counted, its teller tells it in full, and an interval of
  // `intervalMs` starts. False when it is counted.
  bool Note(const vqString& address, int64_t nowMs, int64_t intervalMs);
  // The line due at `nowMs` into `*line`: true when the interval of the callers counted is over
  // (they are then told, and the next interval of `intervalMs` starts).
  bool TakeDue(int64_t nowMs, int64_t intervalMs, vqString* line);
  // The line of every caller counted and not yet told, due or not: true when there was one.
  bool TakeAll(vqString* line);
  // When the next line falls due (MonotonicClockMs), or -1 when no caller waits to be told.
  int64_t NextDueMs() const;

 private:
  struct From {
    vqString address;
    size_t count = 0;
  };
  // REQUIRES: lock_ held.
  void TakeLine(vqString* line);

  mutable std::mutex lock_;
  std::vector<From> from_;  // the first addresses seen, kUnprovenAddressesNamed at most
  size_t pending_ = 0;      // callers counted and not yet told
  size_t others_ = 0;       // of them, from addresses not named
  int64_t intervalEndMs_ = -1;  // the current interval's end; -1 before the first
};
