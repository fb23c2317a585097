// Strangers at a chat host's port and a partner who tries to get in among them: strangers that
// never prove the key connect from addresses of their own (127.0.0.2 and up) or from the
// partner's, and connect again the moment the host lets them go; the partner tries once a second.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat_line_helper.h"
#include "support/net/socket.h"

// What a stranger does once connected, until the host lets it go.
enum class StrangerKind {
  kSilent,      // sends nothing
  kStartFrame,  // sends the start frame of the authentication, then nothing
  kPaced,       // goes through the authentication, each step 0.2 s after the host's answer, and
                // proves another key
};

// The partner's tries in each case: a few in CI (each takes a second), more where the figures
// are measured (QUORIN_CROWD_TRIES in the environment, 20 for the figures we give).
int CrowdTries();

// The pause of a paced stranger before each step.
inline constexpr int kPacedStepMs = 200;

// `count` loopback addresses for strangers: 127.0.1.1 and on (127.0.x.y with y from 1 to 254),
// never the partner's 127.0.0.1.
std::vector<std::string> LoopbackAddresses(int count);

// `count` strangers at 127.0.0.1:`port`, the i-th from sources[i % sources.size()]. They run on
// threads of their own from construction to destruction, and connect again the moment they are
// let go, unless `once`.
class Strangers {
 public:
  Strangers(int port, StrangerKind kind, int count, std::vector<std::string> sources,
            bool once = false);
  ~Strangers();
  Strangers(const Strangers&) = delete;
  Strangers& operator=(const Strangers&) = delete;

  // Connections made so far, the first ones included.
  int Connections() const { return connections_.load(); }
  // Waits until every stranger holds its place: it has connected once (or failed to) and, when it
  // sends the start frame, been answered.
  bool WaitForAll() const;

 private:
  // Connects stranger `i` (its first bytes sent, for kStartFrame); -1 when it could not.
  int Connect(size_t i);
  // Silent and start-frame strangers, all on one thread: what the host sends is read and
  // dropped; its close is the let-go.
  void RunQuiet();
  // One paced stranger on its own thread.
  void RunPaced(size_t i);

  const int port_;
  const StrangerKind kind_;
  const int count_;
  const std::vector<std::string> sources_;
  const bool once_;
  std::atomic<int> tried_{0};
  std::atomic<int> answered_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // The paced strangers' current connections, shut down to wake them at the end.
  std::mutex pacedLock_;
  std::vector<int> pacedHandles_;
  std::vector<std::thread> threads_;
};

// A relay on 127.0.0.1 that forwards every connection to 127.0.0.1:`targetPort` and holds every
// chunk back `delayMs` in each direction: a slow link (twice the delay for a round trip). The
// relay's connections to the target come from 127.0.0.1.
class DelayRelay {
 public:
  DelayRelay(int targetPort, int delayMs);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  // The relay's own port, 0 when it could not listen.
  int Port() const { return port_; }

 private:
  void Accept();
  // Forwards between `a` and `b` until both directions have ended, then closes both.
  void Forward(int a, int b);

  const int targetPort_;
  const int delayMs_;
  vqSocket listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> links_;  // the acceptor's, joined once it has ended
  std::thread acceptor_;
};

// What the partner's tries showed.
struct PartnerTries {
  std::vector<double> served;  // seconds each served try took, in order
  int notServed = 0;           // tries not served within the bound
};

// `tries` tries of `line`'s client, one a second (or at once after a longer one), each to
// 127.0.0.1:`port` (0: the host's own port): the client connects, gets its session and ends it.
// A try counts as served when its session started within `boundSeconds`.
PartnerTries TryPartner(ChatLine& line, int tries, double boundSeconds, int port = 0);

// Prints the tries' figures under `what`.
void PrintTries(const std::string& what, const PartnerTries& tries, int connections);

// A crowd of strangers: their kind, how many, and their addresses (taken in turn); with `once`,
// a burst: each connects once, and the partner tries once they all have.
struct StrangerCrowd {
  StrangerKind kind;
  int strangers;
  std::vector<std::string> sources;
  bool once = false;
};

// Hosts a chat line with the program's own waits and times the partner alone (one try, through
// a DelayRelay of `linkDelayMs` each way when that is not 0); then lets `crowd` loose on the
// port and, once every stranger has connected, runs CrowdTries() tries of the partner from
// 127.0.0.1 the same way. Prints the figures under `what` and checks (GoogleTest) that every try
// was served within its time alone and a second (five under a sanitizer). Raises the descriptor limit as the crowd needs;
// skips when the system allows too few.
void ExpectPartnerServedAmong(const std::string& what, const StrangerCrowd& crowd,
                              int linkDelayMs = 0);
