// Shared pieces of the session tests: a session thread class whose Run is the test's, and a timed
// stop of a run that blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <utility>

#include "sessions/control/thread_runs.h"
#include "support/net/socket.h"
#include "support/threads/cancellation.h"
#include "tests/common/wait_until.h"

class AppGlobals;

// A thread of class `Base` (with Base's hooks) whose Run is `body`; `entered` is set as Run begins.
template <typename Base>
class ScriptedRun : public Base {
 public:
  ScriptedRun(AppGlobals& app, std::function<int(ScriptedRun&)> body)
      : Base(app), body_(std::move(body)) {}

  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};  // Run returned without having been cancelled

 protected:
  int Run(vqThreadRecord*) override {
    entered = true;
    const int result = body_(*this);
    if (!CurrentThreadCancelRequested()) left = true;
    return result;
  }

 private:
  std::function<int(ScriptedRun&)> body_;
};

struct TimedStop {
  ThreadStopResult result;
  double seconds = 0;
};

// Stops the run in `slot` once its Run has begun (a moment later it blocks in its wait) and
// measures how long the stop took.
template <typename Thread>
TimedStop StopWhenBlocked(SessionObjects& objects, Thread& thread, vqThreadRecord*& slot,
                          int force = 0) {
  WaitUntil([&] { return thread.entered.load(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = std::chrono::steady_clock::now();
  TimedStop stop;
  stop.result = StopThreadRun(objects, thread, slot, force);
  stop.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return stop;
}

// True when the partner of a connection sees it closed (end of stream) within a few seconds.
inline bool PartnerSeesClose(int partnerHandle) {
  vqSocket reader;
  uint8_t byte;
  return reader.Receive(partnerHandle, &byte, 1, 1, 5, 0) <= 0 &&
         reader.LastError() == vqSocketError::kDisconnected;
}

// Bound for "returns promptly": far below the thread layer's 5-second cancel bound, far above
// what a loaded machine needs.
inline constexpr double kPromptSeconds = 3.0;
