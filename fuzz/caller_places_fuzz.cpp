// The chat server's decisions about callers that have not proven the key (CallerPlaces, with
// HeldBackAddresses), driven by random arrivals, blocks, stalls, work, proofs and let-gos of
// strangers, while one partner answers every block within its grace. Input: a byte for the
// number of places, then operations of one to three bytes each.
// Checked after every operation:
//   - no table outgrows its bound: at most the places are held, at most kMaxHeldBackAddresses
//     addresses remembered, and the places agree with a model kept here;
//   - the partner is let in whenever a place is free or a stranger has stalled past its grace;
//   - once in, it never gives its place up and never expires;
//   - its block is worked on before that of any caller less far along, and of any as far along
//     whose block came later: so its wait for work is bounded by the callers at least as far
//     along as itself, never by the crowd's start frames.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_file.h"
#include "sessions/chat/caller_places.h"
#include "sessions/chat/held_back_addresses.h"

namespace {

constexpr uint64_t kPartner = 1;
constexpr int64_t kHoldFirstMs = 1000;
constexpr int64_t kHoldCapMs = 30000;
constexpr int64_t kKeyProofMs = 5000;
// Blocks before the key is proven.
constexpr int kProofBlocks = 4;

struct Model {
  enum class State { kAwaiting, kReady, kBusy };
  struct Caller {
    std::string key;
    State state = State::kAwaiting;
    int blocks = 0;
    int64_t dueSinceMs = 0;
    int64_t graceMs = 0;
    int64_t deadlineMs = 0;
    uint64_t readyOrder = 0;
  };
  std::map<uint64_t, Caller> callers;
  uint64_t readyCount = 0;

  bool AnyStalled(int64_t now) const {
    for (const auto& [id, c] : callers) {
      if (c.state == State::kAwaiting && now - c.dueSinceMs >= c.graceMs) return true;
    }
    return false;
  }
};

class Run {
 public:
  explicit Run(size_t places) : places_(places, 7), capacity_(places) {}

  void Step(uint8_t op, uint8_t a, uint8_t b) {
    switch (op % 8) {
      case 0: now_ += 1 + a * (b % 16 + 1); break;
      case 1: Arrive(++ids_ + 1, "stranger" + std::to_string(a % 24), 1 + b * 4); break;
      case 2: Came(PickStranger(a, Model::State::kAwaiting)); break;
      case 3: Work(a, b); break;
      case 4: Expire(); break;
      case 5: Leave(PickStranger(a, Model::State::kAwaiting), CallerLeaves::kServed); break;
      case 6:
        if (!partnerIn_ && !partnerServed_) Arrive(kPartner, "partner", 100);
        break;
      case 7: Leave(PickStranger(a, Model::State::kAwaiting), CallerLeaves::kMisconduct); break;
    }
    Check();
  }

 private:
  using State = Model::State;

  uint64_t PickStranger(uint8_t a, State state) const {
    int seen = 0;
    for (const auto& [id, c] : model_.callers) {
      if (id != kPartner && c.state == state && seen++ == a % 16) return id;
    }
    return 0;
  }

  void Arrive(uint64_t id, const std::string& key, int64_t graceMs) {
    const bool full = model_.callers.size() >= capacity_;
    const bool stalled = model_.AnyStalled(now_);
    uint64_t letGo = 0;
    const int64_t deadline = id == kPartner ? now_ + (int64_t{1} << 40) : now_ + kKeyProofMs;
    const CallerPlaces::Admission admission =
        places_.Admit(id, key, now_, graceMs, deadline, heldBack_, &letGo);
    if (id == kPartner) {
      // Let in whenever a place is free or a stranger has stalled.
      FuzzCheck(!full || !stalled || admission == CallerPlaces::Admission::kAdmitted);
    }
    if (!full) FuzzCheck(admission == CallerPlaces::Admission::kAdmitted && letGo == 0);
    if (admission != CallerPlaces::Admission::kAdmitted) return;
    if (letGo != 0) {
      const auto gone = model_.callers.find(letGo);
      FuzzCheck(letGo != kPartner && gone != model_.callers.end());
      FuzzCheck(gone->second.state == State::kAwaiting &&
                now_ - gone->second.dueSinceMs >= gone->second.graceMs);
      model_.callers.erase(gone);
    }
    Model::Caller& c = model_.callers[id];
    c.key = key;
    c.dueSinceMs = now_;
    c.graceMs = graceMs;
    c.deadlineMs = deadline;
    if (id == kPartner) {
      partnerIn_ = true;
      Came(kPartner);  // its block comes with its connection
    }
  }

  void Came(uint64_t id) {
    const auto found = model_.callers.find(id);
    if (found == model_.callers.end() || found->second.state != State::kAwaiting) return;
    places_.BlockCame(id);
    found->second.state = State::kReady;
    found->second.readyOrder = ++model_.readyCount;
  }

  void Work(uint8_t a, uint8_t b) {
    const uint64_t id = places_.TakeWork();
    if (id == 0) {
      for (const auto& [other, c] : model_.callers) FuzzCheck(c.state != State::kReady);
      return;
    }
    Model::Caller& taken = model_.callers.at(id);
    FuzzCheck(taken.state == State::kReady);
    // Nobody further along, or as far along and ready before, was passed over.
    for (const auto& [other, c] : model_.callers) {
      if (c.state != State::kReady || other == id) continue;
      FuzzCheck(c.blocks < taken.blocks ||
                (c.blocks == taken.blocks && c.readyOrder > taken.readyOrder));
    }
    taken.state = State::kBusy;
    ++taken.blocks;
    if (id == kPartner) {
      if (taken.blocks == kProofBlocks) {
        Leave(kPartner, CallerLeaves::kServed);
        partnerServed_ = true;
        return;
      }
      Answer(kPartner, 250);
      Came(kPartner);  // its next block within its grace
      return;
    }
    switch (a % 3) {
      case 0: Answer(id, 1 + b * 8); break;
      case 1: Leave(id, CallerLeaves::kMisconduct); break;
      case 2: Leave(id, CallerLeaves::kServed); break;
    }
  }

  void Answer(uint64_t id, int64_t graceMs) {
    places_.Answered(id, now_, graceMs);
    Model::Caller& c = model_.callers.at(id);
    c.state = State::kAwaiting;
    c.dueSinceMs = now_;
    c.graceMs = graceMs;
  }

  void Leave(uint64_t id, CallerLeaves why) {
    if (id == 0 || model_.callers.count(id) == 0) return;
    places_.Leave(id, why, now_, heldBack_, kHoldFirstMs, kHoldCapMs);
    model_.callers.erase(id);
  }

  void Expire() {
    for (uint64_t id : places_.Expired(now_)) {
      const Model::Caller& c = model_.callers.at(id);
      FuzzCheck(id != kPartner && c.state == State::kAwaiting && c.deadlineMs <= now_);
      Leave(id, CallerLeaves::kMisconduct);
    }
  }

  void Check() const {
    FuzzCheck(places_.Count() <= capacity_);
    FuzzCheck(places_.Count() == model_.callers.size());
    FuzzCheck(heldBack_.Count() <= kMaxHeldBackAddresses);
    FuzzCheck(!partnerIn_ || partnerServed_ || places_.Holds(kPartner));
    FuzzCheck(places_.AnyReady() ==
              [&] {
                for (const auto& [id, c] : model_.callers) {
                  if (c.state == State::kReady) return true;
                }
                return false;
              }());
  }

  CallerPlaces places_;
  HeldBackAddresses heldBack_;
  Model model_;
  const size_t capacity_;
  int64_t now_ = 0;
  uint64_t ids_ = 0;
  bool partnerIn_ = false;
  bool partnerServed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  Run run(1 + data[0] % 32);
  for (size_t i = 1; i < size; i += 3) {
    const uint8_t a = i + 1 < size ? data[i + 1] : 0;
    const uint8_t b = i + 2 < size ? data[i + 2] : 0;
    run.Step(data[i], a, b);
  }
  return 0;
}
