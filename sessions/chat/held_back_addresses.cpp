/*
 * Counts let-gos per key in a hash map and turns repeats into growing holds. NoteLetGo is the only
 * way in, and a key not yet present must first get a place from MakeRoom. Nothing runs on a timer:
 * an expired record stays, and is counted, until a later call removes it.
 */
#include "sessions/chat/held_back_addresses.h"

#include <algorithm>
#include <iterator>
#include <tuple>

void HeldBackAddresses::NoteLetGo(const std::string& key, int64_t nowMs, int64_t firstMs,
                                  int64_t capMs) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = records_.find(key);
  // Expiry is checked here, so a stale count restarts at 1 instead of lengthening the next hold.
  if (found != records_.end() && nowMs >= found->second.forgetMs) {
    records_.erase(found);
    found = records_.end();
  }
  if (found == records_.end()) {
    if (!MakeRoom(nowMs)) return;
    found = records_.emplace(key, Record{}).first;
  }
  Record& record = found->second;
  ++record.letGos;
  record.lastMs = nowMs;
  record.forgetMs = nowMs + capMs;
  if (record.letGos < 2) return;
  // firstMs, then twice as long each time, up to capMs (the shift stays far from overflowing).
  const int doublings = std::min(record.letGos - 2, 30);
  // With firstMs 1000 and capMs 60000, the second let-go holds 1000, the third 2000, the eighth
  // 60000 rather than 64000.
  const int64_t holdMs = std::min(capMs, firstMs << doublings);
  record.untilMs = std::max(record.untilMs, nowMs + holdMs);
}

void HeldBackAddresses::Forgive(const std::string& key) {
  std::lock_guard<std::mutex> hold(lock_);
  records_.erase(key);
}

bool HeldBackAddresses::IsHeldBack(const std::string& key, int64_t nowMs) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = records_.find(key);
  return found != records_.end() && nowMs < found->second.untilMs;
}

size_t HeldBackAddresses::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return records_.size();
}

bool HeldBackAddresses::MakeRoom(int64_t nowMs) {
  if (records_.size() < kMaxHeldBackAddresses) return true;
  for (auto it = records_.begin(); it != records_.end();) {
    it = nowMs >= it->second.forgetMs ? records_.erase(it) : std::next(it);
  }
  if (records_.size() < kMaxHeldBackAddresses) return true;
  auto standing = [nowMs](const Record& record) {
    // Tuples compare left to right and false sorts before true, so the smallest is the first to
    // go.
    return std::make_tuple(nowMs < record.untilMs, record.letGos, record.lastMs);
  };
  const auto least = std::min_element(
      records_.begin(), records_.end(),
      [&](const auto& a, const auto& b) { return standing(a.second) < standing(b.second); });
  // A new record holds one free let-go: it never pushes out one that holds more.
  Record fresh;
  fresh.letGos = 1;
  fresh.lastMs = nowMs;
  // Strictly less: on a tie the existing record stays.
  if (!(standing(least->second) < standing(fresh))) return false;
  records_.erase(least);
  return true;
}
