// HeldBackAddresses: the addresses (ShareKey) whose callers the chat server let go before they
// proved the key, held back a while so that connecting again gains a stranger nothing. The first
// let-go after a quiet while costs nothing (a partner who mistyped the key tries again at once);
// each further one holds the address back twice as long as the one before, from `firstMs` up to
// `capMs`. A proof of the key from the address, or `capMs` without a let-go, forgives it. What a
// hold means is the server's (chat_threads.h).
//
// At most kMaxHeldBackAddresses are remembered; beyond that the one quiet longest is forgotten.
//
// Thread safety: any thread; one lock guards the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

inline constexpr size_t kMaxHeldBackAddresses = 1024;

class HeldBackAddresses {
 public:
  // A caller from `key` was let go at `nowMs` (MonotonicClockMs) before it proved the key.
  void NoteLetGo(const std::string& key, int64_t nowMs, int64_t firstMs, int64_t capMs);
  // A caller from `key` proved the key: its let-gos are forgotten.
  void Forgive(const std::string& key);
  // Whether `key` is held back at `nowMs`.
  bool IsHeldBack(const std::string& key, int64_t nowMs) const;

 private:
  struct Record {
    int letGos = 0;        // since the address was last forgiven
    int64_t lastMs = 0;    // the last let-go
    int64_t untilMs = 0;   // held back until then
    int64_t forgetMs = 0;  // forgotten from then on
  };
  // REQUIRES: lock_ held.
  void MakeRoom(int64_t nowMs);

  mutable std::mutex lock_;
  std::unordered_map<std::string, Record> records_;
};
