// HeldBackAddresses: the addresses (ShareKey) whose callers did something themselves that no
// partner does (stayed silent past the key-proof deadline, failed the exchange, sent bytes that
// are not the protocol), held back a while so that connecting again gains a stranger nothing. The
// first let-go after a quiet while costs nothing (a partner who mistyped the key tries again at
// once); each further one holds the address back twice as long as the one before, from `firstMs`
// up to `capMs`. A proof of the key from the address, or `capMs` without a let-go, forgives it.
// What a hold means is the server's (CallerPlaces): while every place is taken, a newcomer from a
// held-back address goes at once instead of taking a stalled caller's place.
//
// At most kMaxHeldBackAddresses are remembered. Beyond that the record that holds least is
// forgotten: one not held back before one held back, then the one with fewer let-gos, then the
// one quiet longest; a new address never pushes out one that holds more than its first let-go.
// So a crowd from more addresses than are remembered cannot wash out the records of the
// addresses held back; it gains at most the free first let-go every address has.
//
// Thread safety: any thread; one lock guards the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

inline constexpr size_t kMaxHeldBackAddresses = 4096;

class HeldBackAddresses {
 public:
  // A caller from `key` was let go at `nowMs` (MonotonicClockMs) before it proved the key.
  void NoteLetGo(const std::string& key, int64_t nowMs, int64_t firstMs, int64_t capMs);
  // A caller from `key` proved the key: its let-gos are forgotten.
  void Forgive(const std::string& key);
  // Whether `key` is held back at `nowMs`.
  bool IsHeldBack(const std::string& key, int64_t nowMs) const;
  // The addresses remembered now (at most kMaxHeldBackAddresses).
  size_t Count() const;

 private:
  struct Record {
    int letGos = 0;        // since the address was last forgiven
    int64_t lastMs = 0;    // the last let-go
    int64_t untilMs = 0;   // held back until then
    int64_t forgetMs = 0;  // forgotten from then on
  };
  // Makes room for a new record at `nowMs`; false when every record holds more than a new one
  // would (the new let-go is then not noted). REQUIRES: lock_ held.
  bool MakeRoom(int64_t nowMs);

  mutable std::mutex lock_;
  std::unordered_map<std::string, Record> records_;
};
