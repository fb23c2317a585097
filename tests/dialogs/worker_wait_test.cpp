// The wait loop without a display: a stand-in worker, a scripted yield that presses Cancel, a
// clock that moves 10 ms a pass; what the window, the reports and the light are told, in order.
#include "dialogs/worker_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/threads/thread.h"
#include "tests/common/recording_windows.h"
#include "tests/common/wait_until.h"

namespace {

using Kind = RecordingWindows::Kind;

// Held until released; then runs until cancelled (sleeping in the cancellable sleep), or returns
// `result` at once.
class StandInThread : public vqThread {
 public:
  std::atomic<bool> released{true};
  std::atomic<bool> sleeps{false};
  std::atomic<int> result{-1};

 protected:
  int Run(vqThreadRecord*) override {
    while (!released.load()) {
      if (vqThread::SleepMilliseconds(1) != 0) return -1;
    }
    if (sleeps.load()) {
      (void)vqThread::Sleep(600);
      return -1;
    }
    return result.load();
  }
};

enum class RunKind { kRunning, kEndedFailed, kEndedDone };

class WorkerWaitTest : public ::testing::Test {
 protected:
  WorkerWaitTest() {
    app = std::make_unique<AppGlobals>();
    app->windows = &windows;
    app->statusOutputEnabled = 1;  // reports reach the recorded status window
    AttachSessionObjects(*app);
  }
  ~WorkerWaitTest() override {
    // A run left in the slot goes before the thread object.
    if (slot != nullptr) (void)StopThreadRun(*app->sessions, thread, slot, 1);
    app.reset();
  }

  void Start(RunKind kind) {
    // An ended run is held until the scripted yield lets it end, so it is seen going first.
    thread.released = kind == RunKind::kRunning;
    thread.sleeps = kind == RunKind::kRunning;
    thread.result = kind == RunKind::kEndedDone ? 0 : -1;
    ASSERT_EQ(kThreadNoError, StartThreadRun(*app->sessions, thread, slot));
    record = slot;
  }

  // Hooks whose yield presses Cancel `presses` times on pass `pressPass` (counted from 1); with
  // `pressWhenEnded` it first lets the held run end and waits until it has.
  WaitHooks Hooks(int pressPass, int presses, bool pressWhenEnded) {
    WaitHooks hooks;
    hooks.yield = [this, pressPass, presses, pressWhenEnded] {
      ++passes;
      if (passes != pressPass) return;
      if (pressWhenEnded) {
        thread.released = true;
        ASSERT_TRUE(WaitUntil([this] { return record->State() == kThreadExited; }));
      }
      cancelRequests += presses;
    };
    hooks.sleep = [this](int64_t ms) { sleptMs += ms; };
    hooks.clockMs = [this] { return clockMs += 10; };
    hooks.cancelRequests = [this] { return cancelRequests; };
    hooks.setGauge = [this](int value) { gauge.push_back(value); };
    hooks.appendText = [this](const char* text) { windows.AppendEventText(text); };
    return hooks;
  }

  // What the window, the reports and the light were told, one entry each, in order.
  std::vector<std::string> Transcript() const {
    std::vector<std::string> lines;
    for (const auto& call : windows.Calls()) {
      if (call.kind == Kind::kEventText) lines.push_back("event: " + call.text);
      if (call.kind == Kind::kConnection) lines.push_back("light: " + std::to_string(call.a));
      if (call.kind != Kind::kStatusLine) continue;
      // Each report line is "stamp: text"; one call may hold several, joined by CR LF.
      size_t start = 0;
      while (start <= call.text.size()) {
        size_t end = call.text.find("\r\n", start);
        if (end == std::string::npos) end = call.text.size();
        const std::string line = call.text.substr(start, end - start);
        const size_t colon = line.find(": ");
        lines.push_back("report: " + (colon == std::string::npos ? line : line.substr(colon + 2)));
        start = end + 2;
      }
    }
    return lines;
  }

  RecordingWindows windows;
  std::unique_ptr<AppGlobals> app;
  StandInThread thread;
  vqThreadRecord* slot = nullptr;
  vqThreadRecord* record = nullptr;
  int passes = 0;
  int cancelRequests = 0;
  int64_t clockMs = 0;
  int64_t sleptMs = 0;
  std::vector<int> gauge;
};

// The cancel's texts as written for a run that was still going, per caller.
std::vector<std::string> CancelledRunning(const WaitTexts& texts) {
  std::vector<std::string> lines = {
      std::string("event: ") + texts.stopping,
      std::string("report: ") + texts.stoppingReport,
      std::string("report: ") + texts.stopped,
      "event: The current request was canceled",
      std::string("event: ") + texts.notDone,
      std::string("report: ") + texts.cancelReportFirst,
      std::string("report: ") + texts.cancelReportSecond,
  };
  if (texts.lightRedOnCancel) lines.push_back("light: 0");
  return lines;
}

// For a run found ended with a failure: no cancel, no join, so no stopped text.
std::vector<std::string> CancelledEnded(const WaitTexts& texts) {
  std::vector<std::string> lines = CancelledRunning(texts);
  lines.erase(lines.begin() + 2);
  return lines;
}

struct CallerCase {
  const char* name;
  const WaitTexts* texts;
};

const CallerCase kCallers[] = {
    {"Connect", &kConnectWaitTexts},
    {"ChatRoom", &kChatRoomWaitTexts},
    {"Invitation", &kInvitationWaitTexts},
};

TEST_F(WorkerWaitTest, CancelOfEachCallerByTheRunsState) {
  for (const CallerCase& caller : kCallers) {
    for (RunKind kind : {RunKind::kRunning, RunKind::kEndedFailed, RunKind::kEndedDone}) {
      SCOPED_TRACE(std::string(caller.name) + " kind " + std::to_string(static_cast<int>(kind)));
      windows.Clear();
      passes = 0;
      cancelRequests = 0;
      Start(kind);
      const bool ended = kind != RunKind::kRunning;
      const WaitResult result =
          WorkerWait(*app, *caller.texts, Hooks(1, 1, ended)).Run(slot, 100000);

      EXPECT_EQ(nullptr, slot) << "the record left its slot";
      switch (kind) {
        case RunKind::kRunning:
          EXPECT_EQ(WaitEnd::kCancelled, result.end);
          EXPECT_EQ(CancelledRunning(*caller.texts), Transcript());
          break;
        case RunKind::kEndedFailed:
          EXPECT_EQ(WaitEnd::kCancelled, result.end);
          EXPECT_EQ(CancelledEnded(*caller.texts), Transcript());
          break;
        case RunKind::kEndedDone:
          // The work was done: the caller's success path runs, with no cancel texts at all.
          EXPECT_EQ(WaitEnd::kFinished, result.end);
          EXPECT_EQ(0, result.exitValue);
          EXPECT_TRUE(Transcript().empty());
          break;
      }
    }
  }
}

// A connect whose session went live is a success whatever a Cancel does to its last steps: the
// run still going when the Cancel comes has handed over before it, or while it was cancelled.
TEST_F(WorkerWaitTest, ARunThatHandedItsWorkOverIsASuccessDespiteTheCancel) {
  for (bool duringTheCancel : {false, true}) {
    SCOPED_TRACE(duringTheCancel ? "handed over while cancelled" : "handed over before");
    windows.Clear();
    passes = 0;
    cancelRequests = 0;
    Start(RunKind::kRunning);
    int asked = 0;
    auto handedOver = [&] { return ++asked > (duringTheCancel ? 1 : 0); };
    const WaitResult result =
        WorkerWait(*app, kConnectWaitTexts, Hooks(1, 1, false), handedOver).Run(slot, 100);
    EXPECT_EQ(WaitEnd::kFinished, result.end);
    EXPECT_EQ(0, result.exitValue);
    EXPECT_EQ(nullptr, slot);
    const std::vector<std::string> expected =
        duringTheCancel ? std::vector<std::string>{"event: Stopping connect thread",
                                                   "report: Stopping client connect thread"}
                        : std::vector<std::string>{};
    EXPECT_EQ(expected, Transcript()) << "nothing says the request was canceled";
  }
}

TEST_F(WorkerWaitTest, ARunThatEndsByItselfGivesItsResult) {
  for (int value : {-1, 0, 3}) {
    SCOPED_TRACE(value);
    windows.Clear();
    thread.released = true;
    thread.sleeps = false;
    thread.result = value;
    ASSERT_EQ(kThreadNoError, StartThreadRun(*app->sessions, thread, slot));
    record = slot;
    ASSERT_TRUE(WaitUntil([this] { return record->State() == kThreadExited; }));
    passes = 0;
    const WaitResult result = WorkerWait(*app, kConnectWaitTexts, Hooks(0, 0, false)).Run(slot, 1);
    EXPECT_EQ(WaitEnd::kFinished, result.end);
    EXPECT_EQ(value, result.exitValue);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(1, passes) << "one yield after the end, so the worker's lines come first";
    EXPECT_TRUE(Transcript().empty());
  }
}

TEST_F(WorkerWaitTest, TwoPressesInOnePassRunTheSequenceOnce) {
  Start(RunKind::kRunning);
  const WaitResult result = WorkerWait(*app, kConnectWaitTexts, Hooks(3, 2, false)).Run(slot, 100);
  EXPECT_EQ(WaitEnd::kCancelled, result.end);
  EXPECT_EQ(CancelledRunning(kConnectWaitTexts), Transcript());
  EXPECT_EQ(3, passes);
  EXPECT_EQ(2 * kWaitPassMs, sleptMs) << "a pause after each pass without a cancel";
}

TEST_F(WorkerWaitTest, GaugeFollowsTheClockAndWrapsAtTheRange) {
  // 10 ms a clock read: 100 steps a pass; a range of 250 wraps on the third pass.
  Start(RunKind::kRunning);
  (void)WorkerWait(*app, kConnectWaitTexts, Hooks(5, 1, false)).Run(slot, 250);
  ASSERT_GE(gauge.size(), 5u);
  EXPECT_EQ((std::vector<int>{100, 200, 50, 150, 0}), std::vector<int>(gauge.begin(), gauge.begin() + 5))
      << "then 0 when the cancel starts";
}

TEST_F(WorkerWaitTest, RangeZeroKeepsTheGaugeAtZero) {
  Start(RunKind::kRunning);
  (void)WorkerWait(*app, kConnectWaitTexts, Hooks(4, 1, false)).Run(slot, WaitRange(0));
  ASSERT_FALSE(gauge.empty());
  for (int value : gauge) EXPECT_EQ(0, value);
}

TEST(WaitRange, TenThousandStepsASecondWithinTheIntRange) {
  EXPECT_EQ(0, WaitRange(0));
  EXPECT_EQ(0, WaitRange(-5));
  EXPECT_EQ(600000, WaitRange(60));
  EXPECT_EQ(2147480000, WaitRange(214748));
  EXPECT_EQ(2147483647, WaitRange(214749));
  EXPECT_EQ(2147483647, WaitRange(2147483647));
}

TEST_F(WorkerWaitTest, ASlotEmptiedElsewhereEndsTheWaitAsACancel) {
  Start(RunKind::kRunning);
  WaitHooks hooks = Hooks(0, 0, false);
  // A stop elsewhere (as the frame's stop of every service would) takes the run mid-wait.
  hooks.yield = [this] {
    if (++passes == 2) (void)StopThreadRun(*app->sessions, thread, slot, 1);
  };
  const WaitResult result = WorkerWait(*app, kConnectWaitTexts, std::move(hooks)).Run(slot, 100);
  EXPECT_EQ(WaitEnd::kCancelled, result.end);
  const std::vector<std::string> lines = Transcript();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("event: Stopping connect thread", lines.front());
  EXPECT_EQ("light: 0", lines.back());
  for (const std::string& line : lines) EXPECT_NE("report: The client connect thread was stopped", line);
}

}  // namespace
