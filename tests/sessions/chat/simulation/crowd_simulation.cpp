#include "crowd_simulation.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <functional>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "sessions/chat/caller_places.h"
#include "sessions/chat/held_back_addresses.h"

namespace {

// The host's work on each block of the exchange (its key derivations take 0.4 ms each on the
// machines we measured; checking a certificate or a name takes a few microseconds).
constexpr int64_t kDerivationUs = 420;
constexpr int64_t kStartWorkUs = kDerivationUs;         // the session certificate
constexpr int64_t kCertWorkUs = 20;                      // the client's certificate
constexpr int64_t kNameWorkUs = 20;                      // the user name
constexpr int64_t kProofWorkUs = 2 * kDerivationUs;      // opened and sealed anew under the key
constexpr int64_t kWrongProofWorkUs = kDerivationUs;     // another key: the verifier fails
constexpr int64_t kAfterProofWorkUs = 2 * kDerivationUs;  // the request opened, the welcome sealed
// The partner's own work before each later block (a certificate, a key derivation).
constexpr int64_t kPartnerWorkUs = kDerivationUs;
// Blocks before the key is proven: start frame, certificate, user name, password certificate.
constexpr int kProofBlock = 4;
// A paced stranger's pause before each block: just within the least grace of a later block.
constexpr int64_t kPacedPauseUs = (kBlockGraceMs - 20) * 1000;
// The system's queue of connections not yet taken (SOMAXCONN).
constexpr size_t kBacklog = 4096;
// Once every so often the host looks at its deadlines, as the server's wait does.
constexpr int64_t kTickUs = 10000;

int64_t Ms(int64_t us) { return us / 1000; }

class Simulation {
 public:
  Simulation(const SimCrowd& crowd, const SimHost& host, uint64_t seed)
      : crowd_(crowd), host_(host), places_(host.places, seed) {}

  SimResult Run(int tries) {
    for (int i = 0; i < crowd_.strangers; ++i) {
      const int64_t at = crowd_.burst ? crowd_.burstUs * i / std::max(crowd_.strangers, 1)
                                      : static_cast<int64_t>(i) * 100;
      At(at, [this, i] { Connect(Stranger{i}); });
    }
    const int64_t firstTry = crowd_.burst ? crowd_.burstUs + 1000 : 2000000;
    for (int t = 0; t < tries; ++t) {
      At(firstTry + int64_t{t} * 1000000, [this] { Connect(Stranger{-1}); });
    }
    end_ = firstTry + int64_t{tries} * 1000000 + 10000000;
    At(0, [this] { Tick(); });
    while (!events_.empty() && (pendingTries_ > 0 || tried_ < tries)) {
      auto [when, order, action] = events_.top();
      events_.pop();
      if (when > end_) break;
      now_ = when;
      action();
      result_.mostPlacesHeld = std::max(result_.mostPlacesHeld, places_.Count());
      result_.mostHeldBackRecords = std::max(result_.mostHeldBackRecords, heldBack_.Count());
    }
    result_.notServed += pendingTries_;
    result_.busyProcessorShare =
        now_ > 0 ? static_cast<double>(busyUs_) / static_cast<double>(now_ * host_.processors)
                 : 0.0;
    return result_;
  }

 private:
  struct Stranger {
    int index;  // -1: the partner
  };
  struct Connection {
    int who = 0;
    std::string key;
    int64_t roundTripUs = 0;
    int64_t kernelRoundTripUs = 0;
    int blocks = 0;           // blocks worked on
    int64_t answeredUs = 0;   // the host's last answer
    int64_t triedUs = 0;      // the partner's try began
    bool proven = false;
  };
  using Event = std::tuple<int64_t, uint64_t, std::function<void()>>;
  struct Later {
    bool operator()(const Event& a, const Event& b) const {
      return std::tie(std::get<0>(a), std::get<1>(a)) > std::tie(std::get<0>(b), std::get<1>(b));
    }
  };

  void At(int64_t when, std::function<void()> action) {
    events_.emplace(when, ++order_, std::move(action));
  }

  bool IsPartner(const Connection& c) const { return c.who < 0; }

  // A connection arrives after its handshake and waits in the system's queue of connections not
  // yet taken; when that queue is full its first packet is dropped, and it tries again a second
  // later.
  void Connect(Stranger who) {
    const bool partner = who.index < 0;
    Connection c;
    c.who = who.index;
    c.roundTripUs = partner ? crowd_.partnerRoundTripUs : crowd_.strangerRoundTripUs;
    c.kernelRoundTripUs = partner && crowd_.partnerBehindRelay ? 50 : c.roundTripUs;
    c.key = partner || crowd_.addresses == 0
                ? "partner"
                : "stranger" + std::to_string(who.index % crowd_.addresses);
    if (partner) {
      ++tried_;
      ++pendingTries_;
      c.triedUs = now_;
    } else {
      ++result_.strangerConnections;
    }
    At(now_ + c.roundTripUs, [this, c] { Arrive(c); });
  }

  void Arrive(const Connection& c) {
    if (backlog_.size() >= kBacklog) {
      At(now_ + 1000000, [this, c] { Arrive(c); });
      return;
    }
    backlog_.push_back(c);
    TakeNewcomers();
  }

  // The server's accepts: one at a time, each taking the host's time; a newcomer that must wait
  // at the door holds the rest in the queue.
  void TakeNewcomers() {
    if (accepting_) return;
    while (door_ || !backlog_.empty()) {
      if (!door_) {
        door_ = backlog_.front();
        backlog_.pop_front();
        busyUs_ += host_.acceptUs;
        if (host_.acceptUs > 0) {
          accepting_ = true;
          At(now_ + host_.acceptUs, [this] {
            accepting_ = false;
            TakeNewcomers();
          });
          return;
        }
      }
      if (!Admit(*door_)) {
        // Asked again when a caller leaves, or when one may have stalled.
        const int64_t stall = places_.NextStallMs();
        if (stall < std::numeric_limits<int64_t>::max() / 2000 && !doorCall_) {
          doorCall_ = true;
          At(std::max(now_ + 1, stall * 1000), [this] {
            doorCall_ = false;
            TakeNewcomers();
          });
        }
        return;
      }
      door_.reset();
    }
  }

  // False when the newcomer must wait at the door.
  bool Admit(const Connection& arriving) {
    const uint64_t id = ++ids_;
    uint64_t letGo = 0;
    const CallerPlaces::Admission admission = places_.Admit(
        id, arriving.key, Ms(now_), CallerGraceMs(true, Ms(arriving.kernelRoundTripUs)),
        Ms(now_ + host_.keyProofDeadlineUs), heldBack_, &letGo);
    if (letGo != 0) Gone(letGo);
    if (admission == CallerPlaces::Admission::kWait) return false;
    if (admission == CallerPlaces::Admission::kHeldBack) {
      Refused(arriving);
      return true;
    }
    Connection& c = connections_[id] = arriving;
    c.answeredUs = now_;
    // The start frame follows the connection at once.
    if (IsPartner(c) || crowd_.kind != SimStranger::kSilent) {
      At(now_ + (IsPartner(c) ? 0 : 1), [this, id] { BlockCame(id); });
    }
    return true;
  }

  // The host let `id` go (or turned it away): a stranger connects again; a partner's try failed.
  void Gone(uint64_t id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    const Connection c = found->second;
    connections_.erase(found);
    busyUs_ += host_.acceptUs;
    Refused(c);
  }

  void Refused(const Connection& c) {
    if (IsPartner(c)) {
      ++result_.notServed;
      --pendingTries_;
      return;
    }
    if (!crowd_.burst) At(now_ + crowd_.renewUs, [this, who = c.who] { Connect(Stranger{who}); });
  }

  void BlockCame(uint64_t id) {
    if (!places_.Holds(id)) return;
    places_.BlockCame(id);
    StartWork();
  }

  void StartWork() {
    while (running_ < host_.callerThreads) {
      const uint64_t id = places_.TakeWork();
      if (id == 0) return;
      ++running_;
      Connection& c = connections_.at(id);
      ++c.blocks;
      const int64_t cost = WorkUs(c);
      // The running threads share the processors.
      const int64_t took = cost * std::max(running_, host_.processors) / host_.processors;
      busyUs_ += cost;
      At(now_ + took, [this, id] { WorkDone(id); });
    }
  }

  int64_t WorkUs(const Connection& c) const {
    if (crowd_.kind == SimStranger::kHangUp && !IsPartner(c)) return 10;
    switch (c.blocks) {
      case 1: return kStartWorkUs;
      case 2: return kCertWorkUs;
      case 3: return kNameWorkUs;
      default: return IsPartner(c) ? kProofWorkUs : kWrongProofWorkUs;
    }
  }

  void WorkDone(uint64_t id) {
    --running_;
    Connection& c = connections_.at(id);
    const bool partner = IsPartner(c);
    if (!partner && (crowd_.kind == SimStranger::kHangUp || c.blocks == kProofBlock)) {
      // Hung up, or another key: the exchange failed.
      Leave(id, CallerLeaves::kMisconduct);
    } else if (partner && c.blocks == kProofBlock) {
      Proven(id);
    } else {
      const int64_t response = now_ - c.answeredUs;
      c.answeredUs = now_;
      places_.Answered(id, Ms(now_),
                       CallerGraceMs(false, Ms(c.kernelRoundTripUs), c.blocks > 1 ? Ms(response) : 0));
      NextBlock(id, c);
    }
    StartWork();
  }

  // When the caller's next block comes, by its kind.
  void NextBlock(uint64_t id, const Connection& c) {
    int64_t after;
    if (IsPartner(c)) {
      after = c.roundTripUs + kPartnerWorkUs;
    } else if (crowd_.kind == SimStranger::kPaced) {
      after = c.roundTripUs + kPacedPauseUs;
    } else {
      return;  // silent from here on
    }
    At(now_ + after, [this, id] { BlockCame(id); });
  }

  // The rest of the way in (the acknowledgement, the request, the welcome) runs on the caller's
  // thread: two round trips and the work on the request.
  void Proven(uint64_t id) {
    Connection& c = connections_.at(id);
    ++running_;
    const int64_t took = 2 * c.roundTripUs + kPartnerWorkUs + kAfterProofWorkUs;
    busyUs_ += kAfterProofWorkUs;
    At(now_ + took, [this, id] {
      --running_;
      const Connection partner = connections_.at(id);
      result_.servedSeconds.push_back(static_cast<double>(now_ - partner.triedUs) / 1e6);
      --pendingTries_;
      places_.Leave(id, CallerLeaves::kServed, Ms(now_), heldBack_, 0, 0);
      connections_.erase(id);
      StartWork();
      TakeNewcomers();
    });
  }

  void Leave(uint64_t id, CallerLeaves why) {
    places_.Leave(id, why, Ms(now_), heldBack_, Ms(host_.holdBackFirstUs),
                  Ms(host_.holdBackCapUs));
    Gone(id);
    TakeNewcomers();
  }

  void Tick() {
    for (uint64_t id : places_.Expired(Ms(now_))) Leave(id, CallerLeaves::kMisconduct);
    StartWork();
    if (now_ < end_) At(now_ + kTickUs, [this] { Tick(); });
  }

  const SimCrowd crowd_;
  const SimHost host_;
  CallerPlaces places_;
  HeldBackAddresses heldBack_;
  std::priority_queue<Event, std::vector<Event>, Later> events_;
  std::unordered_map<uint64_t, Connection> connections_;
  std::deque<Connection> backlog_;
  std::optional<Connection> door_;
  bool accepting_ = false;  // an accept is under way
  bool doorCall_ = false;   // a look at the door is due
  SimResult result_;
  int64_t now_ = 0;
  int64_t end_ = 0;
  int64_t busyUs_ = 0;
  uint64_t order_ = 0;
  uint64_t ids_ = 0;
  int running_ = 0;
  int tried_ = 0;
  int pendingTries_ = 0;
};

}  // namespace

SimResult SimulateCrowd(const SimCrowd& crowd, const SimHost& host, int tries, uint64_t seed) {
  Simulation simulation(crowd, host, seed);
  return simulation.Run(tries);
}
