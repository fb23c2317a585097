/*
 * Folds failed callers into one summary line per interval. Note either opens an interval or counts
 * the caller; TakeDue and TakeAll turn the counts into text through TakeLine, which empties them
 * for the next round.
 */
#include "sessions/chat/unproven_callers.h"

bool UnprovenCallers::Note(const vqString& address, int64_t nowMs, int64_t intervalMs) {
  std::lock_guard<std::mutex> hold(lock_);
  // Quiet: no interval yet, or one that is over with nobody counted in it.
  if (intervalEndMs_ < 0 || (nowMs >= intervalEndMs_ && pending_ == 0)) {
    intervalEndMs_ = nowMs + intervalMs;
    return true;
  }
  // Also reached after the interval's end while earlier callers are still untold; pending_ stays
  // the sum of the named counts and others_.
  ++pending_;
  for (From& from : from_) {
    if (from.address == address) {
      ++from.count;
      return false;
    }
  }
  if (from_.size() < kUnprovenAddressesNamed) {
    from_.push_back(From{address, 1});
  } else {
    // With four addresses held, a fifth lands here without an entry.
    ++others_;
  }
  return false;
}

int64_t UnprovenCallers::NextDueMs() const {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_ == 0 ? -1 : intervalEndMs_;
}

bool UnprovenCallers::TakeDue(int64_t nowMs, int64_t intervalMs, vqString* line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_ == 0 || nowMs < intervalEndMs_) return false;
  TakeLine(line);
  intervalEndMs_ = nowMs + intervalMs;
  return true;
}

bool UnprovenCallers::TakeAll(vqString* line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_ == 0) return false;
  // intervalEndMs_ stays, so a caller noted before it is still counted, not told in full.
  TakeLine(line);
  return true;
}

void UnprovenCallers::TakeLine(vqString* line) {
  vqString text;
  text << static_cast<uint64_t>(pending_)
       << (pending_ == 1 ? " caller was" : " callers were")
       << " let go before they proved the key: ";
  for (size_t i = 0; i < from_.size(); ++i) {
    text << (i > 0 ? ", " : "") << from_[i].address << " ("
         << static_cast<uint64_t>(from_[i].count) << ")";
  }
  if (others_ > 0) text << ", other addresses (" << static_cast<uint64_t>(others_) << ")";
  *line = text;
  pending_ = 0;
  others_ = 0;
  from_.clear();
}
