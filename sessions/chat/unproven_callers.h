// UnprovenCallers: the callers of the chat server that were let go before they proved that they
// hold the key (silent, stalled, refused, or failed the exchange), counted instead of reported one
// by one, so that a flood of connections cannot bury the conversation or fill the log. The first
// such caller after a quiet interval is told at once; the rest are told together when the interval
// is over, with how many there were and from where.
//
// Thread safety: any thread; one lock guards the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/text/vq_string.h"

// At most one line per interval.
inline constexpr int64_t kUnprovenReportIntervalMs = 60000;
// Addresses named in one line; callers from others are counted together.
inline constexpr size_t kUnprovenAddressesNamed = 4;

class UnprovenCallers {
 public:
  // Counts one caller from `address`, let go at `nowMs` (MonotonicClockMs).
  void Note(const vqString& address, int64_t nowMs);
  // The line due at `nowMs` into `*line`: true when one is due (its callers are then told).
  bool TakeDue(int64_t nowMs, vqString* line);
  // The line of every caller not yet told, due or not: true when there was one.
  bool TakeAll(vqString* line);
  // When the next line falls due (MonotonicClockMs), or -1 when no caller waits to be told.
  int64_t NextDueMs() const;
  // Every caller counted so far.
  size_t Total() const;

 private:
  struct From {
    vqString address;
    size_t count = 0;
  };
  // REQUIRES: lock_ held.
  bool TakeLine(int64_t nowMs, vqString* line);

  mutable std::mutex lock_;
  std::vector<From> from_;  // the first addresses seen, kUnprovenAddressesNamed at most
  size_t pending_ = 0;      // callers not yet told
  size_t others_ = 0;       // of them, from addresses not named
  size_t total_ = 0;
  int64_t lastToldMs_ = -1;
};
