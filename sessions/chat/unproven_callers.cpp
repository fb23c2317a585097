#include "sessions/chat/unproven_callers.h"

void UnprovenCallers::Note(const vqString& address, int64_t nowMs) {
  (void)nowMs;
  std::lock_guard<std::mutex> hold(lock_);
  ++pending_;
  ++total_;
  for (From& from : from_) {
    if (from.address == address) {
      ++from.count;
      return;
    }
  }
  if (from_.size() < kUnprovenAddressesNamed) {
    from_.push_back(From{address, 1});
  } else {
    ++others_;
  }
}

int64_t UnprovenCallers::NextDueMs() const {
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_ == 0) return -1;
  return lastToldMs_ < 0 ? 0 : lastToldMs_ + kUnprovenReportIntervalMs;
}

bool UnprovenCallers::TakeDue(int64_t nowMs, vqString* line) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pending_ == 0) return false;
  if (lastToldMs_ >= 0 && nowMs < lastToldMs_ + kUnprovenReportIntervalMs) return false;
  return TakeLine(nowMs, line);
}

bool UnprovenCallers::TakeAll(vqString* line) {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_ > 0 && TakeLine(lastToldMs_, line);
}

size_t UnprovenCallers::Total() const {
  std::lock_guard<std::mutex> hold(lock_);
  return total_;
}

bool UnprovenCallers::TakeLine(int64_t nowMs, vqString* line) {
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
  lastToldMs_ = nowMs;
  return true;
}
