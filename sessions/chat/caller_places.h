// CallerPlaces: the chat server's decisions about the callers it holds before they prove the key:
// who gets a place, who gives one up, and whose block is worked on next. It only decides; the
// server (chat_server.cpp) does the reading, the work and the telling, and a simulation in the
// tests drives the same decisions on a clock of its own.
//
// The server tells a partner from a stranger only by the key proof, which comes last. Until then
// a caller is judged by its own progress, never by its address alone:
//   1. Each block of the exchange is due from the caller within its grace after the host's last
//      answer (after its accept, for the first). The grace scales with the caller's own round
//      trip (CallerGraceMs). A caller whose block is due and still within its grace, whose block
//      has come and waits for work, or whose block is being worked on, never gives up its place.
//   2. A newcomer takes a free place; a free place is never refused. When every place is taken,
//      a newcomer from an address held back (HeldBackAddresses) goes at once; any other takes the
//      place of a caller stalled past its grace: the most stalled first (counted in doublings of
//      its grace), then the one whose address holds the most places, then one at random. When no
//      caller is stalled, the newcomer waits at the door and the server takes no other newcomer
//      until it has a place: the others wait in the order they came, in the system's queue of
//      connections not yet taken, instead of being turned away to connect again at once (a
//      crowd that did so would outrun the partner to every place that comes free).
//   3. Work goes first to the caller furthest along the exchange, then to the one whose block
//      came first: a stranger's start frame, which anyone can send, never delays a step that
//      only a caller who answered every earlier one in time can reach.
//   4. Only what a caller did itself counts against its address: silence past its key-proof
//      deadline, a failed exchange, bytes that are not the protocol. Giving up a place for want
//      of room, or being turned away while held back, does not.
//
// Invariants: at most Capacity() callers are held; each is in exactly one state (awaiting its
// block, ready for work, busy); the work order holds exactly the ready ones.
//
// Thread safety: the server's run alone (one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sessions/chat/held_back_addresses.h"

// The callers the chat server holds before they prove the key, by default. Each holds a
// connection and a few kilobytes; the server holds fewer when the descriptor limit is lower.
inline constexpr size_t kMaxCallersHeld = 4096;

// The least grace of a caller's first block: the start frame follows the connection at once.
inline constexpr int64_t kFirstBlockGraceMs = 100;
// The least grace of each later block: the caller makes a certificate or derives a key first,
// which takes milliseconds on a busy machine.
inline constexpr int64_t kBlockGraceMs = 250;
// Round trips added to the least grace.
inline constexpr int64_t kGraceRoundTrips = 2;

// The address `address` (a dotted IPv4 or an IPv6 text) counts for: an IPv4 address itself, the
// /64 block of an IPv6 one ("2001:db8:0:1::/64"; an IPv4 address mapped into IPv6 as that IPv4
// address); any other text as it is.
std::string ShareKey(const char* address);

// The grace of a caller's next block (`firstBlock`: the start frame): the least grace of that
// block and kGraceRoundTrips round trips. The round trip is the kernel's measure of the
// connection (`kernelRoundTripMs`), or the time the caller took for its last block, from the
// host's answer until the whole block had come (`lastResponseMs`), when that is longer: a caller
// behind a relay or on a slow machine shows it in its answers. Negative times count as 0.
int64_t CallerGraceMs(bool firstBlock, int64_t kernelRoundTripMs, int64_t lastResponseMs = 0);

// Why a caller leaves its place.
enum class CallerLeaves {
  kServed,      // it proved the key or was answered (the line busy, another key)
  kMisconduct,  // silent past its key-proof deadline, failed the exchange, or sent other bytes
  kNoRoom,      // it gave its place to a newcomer
};

class CallerPlaces {
 public:
  // `seed` starts the choice at random among equals.
  CallerPlaces(size_t capacity, uint64_t seed);

  enum class Admission {
    kAdmitted,  // the newcomer holds a place
    kWait,      // every place is taken and no caller is stalled: it waits at the door
    kHeldBack,  // every place is taken and its address is held back: it is to go
  };
  // A newcomer from `key` at `nowMs` (MonotonicClockMs), with `graceMs` for its first block and
  // its key-proof deadline. On kAdmitted it is held as `id` (unique), awaiting its first block;
  // `*letGo` is the caller whose place it took (gone from here: the server lets it go; not
  // counted against its address), or 0 when a place was free. On kWait it is asked again once a
  // caller has left or at NextStallMs(). Otherwise nothing changed, and nothing is counted
  // against the newcomer's address.
  Admission Admit(uint64_t id, const std::string& key, int64_t nowMs, int64_t graceMs,
                  int64_t keyProofDeadlineMs, const HeldBackAddresses& heldBack, uint64_t* letGo);

  // The awaited block of `id` has come (or its connection ended): it waits for work.
  // REQUIRES: `id` awaits its block.
  void BlockCame(uint64_t id);
  // The ready caller to work on next (rule 3), now busy; 0 when none is ready.
  uint64_t TakeWork();
  // The work on `id`'s block is done and answered at `nowMs`: its next block is due within
  // `graceMs`. REQUIRES: `id` is busy.
  void Answered(uint64_t id, int64_t nowMs, int64_t graceMs);
  // `id` leaves its place, for `why` (kMisconduct is noted against its address in `heldBack`
  // with the hold-back times `holdFirstMs` and `holdCapMs`). Nothing for an id not held.
  void Leave(uint64_t id, CallerLeaves why, int64_t nowMs, HeldBackAddresses& heldBack,
             int64_t holdFirstMs, int64_t holdCapMs);

  // The callers awaiting their block past their key-proof deadline at `nowMs`, earliest
  // deadline first. They are still held: the server lets each go (Leave, kMisconduct).
  std::vector<uint64_t> Expired(int64_t nowMs) const;
  // The earliest key-proof deadline of a caller awaiting its block; -1 when none awaits.
  int64_t NextDeadlineMs() const;
  // After an Admit that said kWait: the earliest time a caller may be stalled, when nobody
  // leaves before (the maximum of int64_t while no caller awaits a block).
  int64_t NextStallMs() const { return noneStalledBeforeMs_; }

  size_t Count() const { return callers_.size(); }
  size_t Capacity() const { return capacity_; }
  size_t PlacesOf(const std::string& key) const;
  bool Holds(uint64_t id) const { return callers_.count(id) != 0; }
  bool AnyReady() const { return !ready_.empty(); }
  // Whether `id` is stalled past its grace at `nowMs` (false when it is not held).
  bool Stalled(uint64_t id, int64_t nowMs) const;

 private:
  enum class State { kAwaiting, kReady, kBusy };
  struct Caller {
    std::string key;
    State state = State::kAwaiting;
    int blocks = 0;              // blocks worked on so far: how far along the exchange
    int64_t dueSinceMs = 0;      // when its awaited block became due
    int64_t graceMs = 0;
    int64_t keyProofDeadlineMs = 0;
    uint64_t readyOrder = 0;     // while ready: the order its block came in
    uint64_t tieBreak = 0;       // drawn at its admission: the choice among equals
  };
  // A caller that may give its place, ranked when the candidates were looked for.
  struct Candidate {
    std::tuple<int, size_t, uint64_t> rank;  // doublings, places of its address, tie-break
    uint64_t id;
    int64_t dueSinceMs;  // it is still the same stall while this has not changed
  };

  // The caller that gives its place to a newcomer at `nowMs`, gone from here; 0 when none is
  // stalled.
  uint64_t TakeStalled(int64_t nowMs);
  // Looks for the stalled callers at `nowMs` and ranks them, the first to go last.
  void FindCandidates(int64_t nowMs);
  // Removes `id` and everything that points to it.
  void Drop(uint64_t id);
  // A caller starts awaiting a block from `nowMs` on.
  void Await(Caller& caller, int64_t nowMs, int64_t graceMs);

  const size_t capacity_;
  std::mt19937_64 random_;
  std::unordered_map<uint64_t, Caller> callers_;
  std::unordered_map<std::string, size_t> places_;  // by address
  std::set<std::tuple<int, uint64_t, uint64_t>> ready_;  // (-blocks, readyOrder, id)
  std::set<std::pair<int64_t, uint64_t>> deadlines_;     // (key-proof deadline, id), every caller
  uint64_t readyCount_ = 0;
  // The stalled callers found last, best last; each is checked again before it goes.
  std::vector<Candidate> candidates_;
  int64_t candidatesFoundMs_ = -1;
  // No caller can be stalled before this time (a look that found none); -1: unknown.
  int64_t noneStalledBeforeMs_ = -1;
};
