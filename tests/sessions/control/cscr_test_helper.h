// Running one side of the authentication exchange against a ScriptedPeer, or both sides against
// each other through a tap that records the bytes each way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session_pair_helper.h"
#include "sessions/control/cscr.h"
#include "tests/common/scripted_peer.h"

inline constexpr char kCscrPeerAddress[] = "127.0.0.1";
inline constexpr int kCscrPeerPort = 40000;

// The side the program plays: the scripted peer plays the other.
enum class ProgramSide { kAccepting, kConnecting };

struct ScriptedRunSettings {
  int waitSeconds = 10;  // authTimeout and the peer's time-out of the program's side
  std::optional<int64_t> deadlineMs;  // the accepting side's deadline
  CscrAcceptOptions accept;           // userCheck and sources (the deadline is set from above)
};

struct ScriptedRun {
  int result = -99;
  CscrOutcome peer;                  // what the scripted side saw
  std::vector<std::string> reports;  // the program's status-window reports
  double seconds = 0;                // how long the program's call took
  std::string userName;              // the accepting side's peer user name afterwards
};

// Prepares `side` for an exchange: wait seconds for every frame, the peer's address and port.
void PrepareSide(TestSide& side, int waitSeconds);

// Runs the program's `side` in this thread and the scripted peer with `script` in another, over
// 127.0.0.1. When the program's call returns, its end of the connection is closed (as every
// caller does), which ends the scripted peer's waits.
ScriptedRun RunAgainstScripted(ProgramSide side, const CscrScript& script,
                               const ScriptedRunSettings& settings = {});
// The same with the program's side given as a call on the prepared side (waits of `waitSeconds`).
ScriptedRun RunCallAgainstScripted(ProgramSide side, const CscrScript& script,
                                   const std::function<int(TestSide&)>& call,
                                   int waitSeconds = 10);

// True when `text` contains `part`.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A relay between two connections that keeps every byte it forwards, each way.
class WireTap {
 public:
  WireTap() = default;
  ~WireTap();
  // Connects `connecting` and `accepting` through the tap. False on failure.
  bool Open(TestSide& connecting, TestSide& accepting);
  // Waits until both directions have ended (both sides closed), then returns what went each way.
  const Bytes& ToAccepting();
  const Bytes& ToConnecting();

 private:
  void Join();
  std::thread up_;
  std::thread down_;
  Bytes toAccepting_;
  Bytes toConnecting_;
  int relayA_ = -1;  // faces the connecting side
  int relayB_ = -1;  // faces the accepting side
};

// Parses a stream of frames: each header, its payload (except where `headerOnly` says a header
// stands alone). Returns false when the bytes do not split that way.
struct TappedFrame {
  RefFrame header;
  Bytes payload;
};
bool SplitFrames(const Bytes& stream, const std::vector<bool>& headerOnly,
                 std::vector<TappedFrame>* frames);
