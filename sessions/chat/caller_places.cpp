/*
 * Tracks each caller through a cycle of states: Admit starts it awaiting a block, BlockCame queues
 * it, TakeWork makes it busy, and Answered sets it awaiting again. The caller's record is mirrored
 * in the work order, the deadline order and the count of places per address, so whatever changes a
 * key in one of these must take the old entry out first. Drop undoes all of them and is the one
 * way out, for Leave and for TakeStalled alike. Finding stalled callers walks every record, so the
 * ranked result and a lower bound on the next stall are kept between calls. Times come in as
 * arguments; no clock is read here.
 */
#include "sessions/chat/caller_places.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "support/platform/socket_io.h"

namespace {

// Candidates found this long ago are looked for again: other callers may have stalled longer.
constexpr int64_t kCandidatesFreshMs = 50;

// How many times `stalledMs` doubles `graceMs` (0 when it is between one and two graces).
int Doublings(int64_t stalledMs, int64_t graceMs) {
  // With a grace of 250, a stall of 1000 passes the bounds 500 and 1000 but not 2000, which gives
  // 2. The grace must be above 0 or the bound would never grow; Await sees to that.
  int doublings = 0;
  for (int64_t bound = graceMs * 2; stalledMs >= bound && doublings < 62; bound *= 2) {
    ++doublings;
  }
  return doublings;
}

}  // namespace

std::string ShareKey(const char* address) {
  uint8_t ip[kIPv6AddressBytes];
  if (!ParseIPv6Address(address, ip)) return address != nullptr ? address : "";
  const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  char text[48];
  if (std::equal(mapped, mapped + 12, ip)) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[12], ip[13], ip[14], ip[15]);
  } else {
    std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", (ip[0] << 8) | ip[1],
                  (ip[2] << 8) | ip[3], (ip[4] << 8) | ip[5], (ip[6] << 8) | ip[7]);
  }
  return text;
}

// A later block with a kernel round trip of 40 and a last response of 300 gets 250 + 2 * 300 = 850
// ms.
int64_t CallerGraceMs(bool firstBlock, int64_t kernelRoundTripMs, int64_t lastResponseMs) {
  const int64_t floorMs = firstBlock ? kFirstBlockGraceMs : kBlockGraceMs;
  // A round trip of more than a minute is no round trip: the key-proof deadline ends it first.
  const int64_t roundTrip =
      std::clamp<int64_t>(std::max(kernelRoundTripMs, lastResponseMs), 0, 60000);
  return floorMs + kGraceRoundTrips * roundTrip;
}

// At least one place: with none, Admit could never let anybody in.
CallerPlaces::CallerPlaces(size_t capacity, uint64_t seed)
    : capacity_(std::max<size_t>(capacity, 1)), random_(seed) {}

size_t CallerPlaces::PlacesOf(const std::string& key) const {
  const auto found = places_.find(key);
  return found == places_.end() ? 0 : found->second;
}

bool CallerPlaces::Stalled(uint64_t id, int64_t nowMs) const {
  const auto found = callers_.find(id);
  if (found == callers_.end()) return false;
  const Caller& caller = found->second;
  return caller.state == State::kAwaiting && nowMs - caller.dueSinceMs >= caller.graceMs;
}

CallerPlaces::Admission CallerPlaces::Admit(uint64_t id, const std::string& key, int64_t nowMs,
                                            int64_t graceMs, int64_t keyProofDeadlineMs,
                                            const HeldBackAddresses& heldBack, uint64_t* letGo) {
  *letGo = 0;
  // The hold-back is looked at only when the places are full. TakeStalled has already dropped the
  // caller it names, so adding the newcomer keeps the count within the capacity.
  if (callers_.size() >= capacity_) {
    if (heldBack.IsHeldBack(key, nowMs)) return Admission::kHeldBack;
    *letGo = TakeStalled(nowMs);
    if (*letGo == 0) return Admission::kWait;
  }
  Caller& caller = callers_[id];
  caller.key = key;
  caller.keyProofDeadlineMs = keyProofDeadlineMs;
  caller.tieBreak = random_();
  ++places_[key];
  deadlines_.emplace(keyProofDeadlineMs, id);
  Await(caller, nowMs, graceMs);
  return Admission::kAdmitted;
}

void CallerPlaces::Await(Caller& caller, int64_t nowMs, int64_t graceMs) {
  caller.state = State::kAwaiting;
  caller.dueSinceMs = nowMs;
  caller.graceMs = std::max<int64_t>(graceMs, 1);
  const int64_t stallsAt = nowMs + caller.graceMs;
  // Keeps the bound true for this caller too: with a bound of 5000, one that awaits from 4000 with
  // a grace of 250 lowers it to 4250. An unknown bound (-1) stays unknown.
  if (noneStalledBeforeMs_ >= 0) noneStalledBeforeMs_ = std::min(noneStalledBeforeMs_, stallsAt);
}

void CallerPlaces::BlockCame(uint64_t id) {
  const auto found = callers_.find(id);
  if (found == callers_.end() || found->second.state != State::kAwaiting) return;
  Caller& caller = found->second;
  caller.state = State::kReady;
  caller.readyOrder = ++readyCount_;
  // Blocks are negated so that the set's first entry is the caller furthest along.
  ready_.emplace(-caller.blocks, caller.readyOrder, id);
}

uint64_t CallerPlaces::TakeWork() {
  if (ready_.empty()) return 0;
  const uint64_t id = std::get<2>(*ready_.begin());
  // Erased before the block count goes up, since that count is part of the entry's key.
  ready_.erase(ready_.begin());
  Caller& caller = callers_.at(id);
  caller.state = State::kBusy;
  ++caller.blocks;
  return id;
}

void CallerPlaces::Answered(uint64_t id, int64_t nowMs, int64_t graceMs) {
  const auto found = callers_.find(id);
  if (found == callers_.end() || found->second.state != State::kBusy) return;
  Await(found->second, nowMs, graceMs);
}

void CallerPlaces::Leave(uint64_t id, CallerLeaves why, int64_t nowMs,
                         HeldBackAddresses& heldBack, int64_t holdFirstMs, int64_t holdCapMs) {
  const auto found = callers_.find(id);
  if (found == callers_.end()) return;
  // Noted before Drop, which destroys the record that holds the key.
  if (why == CallerLeaves::kMisconduct) {
    heldBack.NoteLetGo(found->second.key, nowMs, holdFirstMs, holdCapMs);
  }
  Drop(id);
}

void CallerPlaces::Drop(uint64_t id) {
  const auto found = callers_.find(id);
  if (found == callers_.end()) return;
  const Caller& caller = found->second;
  // The record goes last, as the other entries are found through its fields. Its entry in
  // candidates_ may stay behind; TakeStalled skips it.
  if (caller.state == State::kReady) ready_.erase({-caller.blocks, caller.readyOrder, id});
  deadlines_.erase({caller.keyProofDeadlineMs, id});
  const auto places = places_.find(caller.key);
  if (--places->second == 0) places_.erase(places);
  callers_.erase(found);
}

std::vector<uint64_t> CallerPlaces::Expired(int64_t nowMs) const {
  std::vector<uint64_t> expired;
  for (const auto& [deadline, id] : deadlines_) {
    if (deadline > nowMs) break;
    // A caller whose block came in time gets its work; it expires once it awaits again.
    if (callers_.at(id).state == State::kAwaiting) expired.push_back(id);
  }
  return expired;
}

int64_t CallerPlaces::NextDeadlineMs() const {
  for (const auto& [deadline, id] : deadlines_) {
    // Passes over ready and busy callers as Expired does, so the time returned is one at which
    // Expired has a caller to report.
    if (callers_.at(id).state == State::kAwaiting) return deadline;
  }
  return -1;
}

uint64_t CallerPlaces::TakeStalled(int64_t nowMs) {
  for (;;) {
    // One search serves several newcomers: each takes the next candidate from the back until the
    // list is empty or too old.
    const bool stale = candidatesFoundMs_ < 0 || nowMs - candidatesFoundMs_ >= kCandidatesFreshMs;
    if (candidates_.empty() || stale) {
      // Spares the walk over all callers while the bound rules out any stall.
      if (noneStalledBeforeMs_ >= 0 && nowMs < noneStalledBeforeMs_) return 0;
      FindCandidates(nowMs);
      if (candidates_.empty()) return 0;
    }
    const Candidate best = candidates_.back();
    candidates_.pop_back();
    const auto found = callers_.find(best.id);
    // Gone, answered or working since it was found: it is no longer that stall.
    if (found == callers_.end() || found->second.state != State::kAwaiting ||
        found->second.dueSinceMs != best.dueSinceMs) {
      continue;
    }
    Drop(best.id);
    return best.id;
  }
}

void CallerPlaces::FindCandidates(int64_t nowMs) {
  candidates_.clear();
  candidatesFoundMs_ = nowMs;
  int64_t nextStall = std::numeric_limits<int64_t>::max();
  for (const auto& [id, caller] : callers_) {
    if (caller.state != State::kAwaiting) continue;
    const int64_t stalledMs = nowMs - caller.dueSinceMs;
    if (stalledMs < caller.graceMs) {
      nextStall = std::min(nextStall, caller.dueSinceMs + caller.graceMs);
      continue;
    }
    // Stalls are compared relative to each caller's own grace: 1000 ms on a grace of 250 (2
    // doublings) goes before 3000 ms on a grace of 2000 (0 doublings).
    candidates_.push_back(Candidate{
        {Doublings(stalledMs, caller.graceMs), PlacesOf(caller.key), caller.tieBreak}, id,
        caller.dueSinceMs});
  }
  std::sort(candidates_.begin(), candidates_.end(),
            [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  // Callers that are not stalled yet stall at the earliest then; until then, with none found,
  // nobody can be taken.
  noneStalledBeforeMs_ = candidates_.empty() ? nextStall : -1;
}
