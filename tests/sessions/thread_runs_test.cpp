/*
 * Drives the start and stop of a session thread through one record slot and checks what each
 * leaves behind: the outcome, the slot, and how often the finish and cancel hooks ran. The
 * thread's body is scripted to sleep until cancelled, return at once, stop itself or ignore the
 * cancel. A start fills the slot but refuses while a run is live. A stop empties it, unless the
 * run could not be ended and no force was asked for.
 */
#include "sessions/control/thread_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app_globals.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"
#include "tests/sessions/session_test_helper.h"

namespace {

// A mail thread (it has no socket and no flags) that counts its hooks.
class CountingMail : public ScriptedRun<SendmailThread> {
 public:
  using ScriptedRun<SendmailThread>::ScriptedRun;
  std::atomic<int> finishes{0};
  std::atomic<int> cancels{0};

 protected:
  // Counts first and then passes the record on, so the mail thread's own hook still does its work.
  // The counters are atomic because the finish hook runs without a call from the test body.
  void OnFinish(vqThreadRecord* record) override {
    ++finishes;
    SendmailThread::OnFinish(record);
  }
  void OnCancel(vqThreadRecord* record) override {
    ++cancels;
    SendmailThread::OnCancel(record);
  }
};

using MailRun = ScriptedRun<SendmailThread>;

int SleepLong(MailRun&) { return vqThread::Sleep(7200) == 0 ? 0 : -1; }
// 7 is neither the 0 nor the -1 that the sleeping body returns, so finding it in the record proves
// that Run's result came through.
int ReturnSevenAtOnce(MailRun&) { return 7; }

class ThreadRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { AttachSessionObjects(app_); }
  SessionObjects& Objects() { return *app_.sessions; }

  RecordingWindows windows_;
  AppGlobals app_;
  vqThreadRecord* slot_ = nullptr;
};

TEST_F(ThreadRunsTest, ALiveRunIsRefusedAndAnEndedOneMakesRoomForTheNext) {
  CountingMail mail(app_, SleepLong);
  ASSERT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadNoError);
  vqThreadRecord* first = slot_;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(HasThreadRun(Objects(), slot_));
  EXPECT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadAlreadyRunning);
  EXPECT_EQ(slot_, first);
  EXPECT_EQ(StopWhenBlocked(Objects(), mail, slot_).result.outcome, ThreadStopOutcome::kStopped);
  EXPECT_FALSE(HasThreadRun(Objects(), slot_));
  EXPECT_EQ(mail.cancels.load(), 1);

  CountingMail quick(app_, ReturnSevenAtOnce);
  ASSERT_EQ(StartThreadRun(Objects(), quick, slot_), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
  EXPECT_EQ(slot_->ExitValue(), 7);
  // The ended run's record is dropped by the next start, without a cancel.
  ASSERT_EQ(StartThreadRun(Objects(), quick, slot_), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
  const ThreadStopResult stop = StopThreadRun(Objects(), quick, slot_, 0);
  EXPECT_EQ(stop.outcome, ThreadStopOutcome::kEnded);
  EXPECT_TRUE(stop.SlotFreed());
  // Two runs, two finishes, no cancel: neither the start that replaced the first record nor the
  // stop that dropped the second cancelled a run already over.
  EXPECT_EQ(quick.finishes.load(), 2);
  EXPECT_EQ(quick.cancels.load(), 0);
  EXPECT_EQ(StopThreadRun(Objects(), quick, slot_, 0).outcome, ThreadStopOutcome::kNoRun);
}

TEST_F(ThreadRunsTest, AFailedStartLeavesTheSlotEmptyAndReturnsItsCode) {
  // The thread object already runs for another owner: a second run of it cannot start.
  CountingMail mail(app_, SleepLong);
  vqThreadRecord* elsewhere = nullptr;
  ASSERT_EQ(StartThreadRun(Objects(), mail, elsewhere), kThreadNoError);
  // slot_ is empty here, so the refusal comes from the thread object itself and not from a run
  // found in the slot.
  EXPECT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadAlreadyRunning);
  EXPECT_EQ(slot_, nullptr);
  EXPECT_EQ(StopWhenBlocked(Objects(), mail, elsewhere).result.outcome,
            ThreadStopOutcome::kStopped);
}

TEST_F(ThreadRunsTest, TwoStoppersOfOneSlotStopItOnceAndDeleteItOnce) {
  CountingMail mail(app_, SleepLong);
  constexpr int kRounds = 500;
  int stopped = 0;
  int empty = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadNoError) << round;
    std::atomic<int> ready{0};
    ThreadStopOutcome outcomes[2];
    auto stopper = [&](int i) {
      ++ready;
      // Each thread spins until the other has arrived, so that the two stops begin close together
      // and race for the same record.
      while (ready.load() < 2) {
      }
      outcomes[i] = StopThreadRun(Objects(), mail, slot_, 0).outcome;
    };
    std::thread a(stopper, 0);
    std::thread b(stopper, 1);
    a.join();
    b.join();
    for (ThreadStopOutcome outcome : outcomes) {
      if (outcome == ThreadStopOutcome::kStopped || outcome == ThreadStopOutcome::kEnded) ++stopped;
      if (outcome == ThreadStopOutcome::kNoRun) ++empty;
    }
    ASSERT_EQ(slot_, nullptr);
  }
  // Each round must give one stop and one kNoRun. Had both stoppers taken the record in a single
  // round, these would read 501 and 499.
  EXPECT_EQ(stopped, kRounds);
  EXPECT_EQ(empty, kRounds);
  // `mail` lives through all the rounds, so its counts add up: one hook per run, 500 in total,
  // whichever of the two it was.
  EXPECT_EQ(mail.cancels.load() + mail.finishes.load(), kRounds);
}

TEST_F(ThreadRunsTest, ARunCannotStopItselfAndStaysInItsSlotUnlessForced) {
  // The forced round must come last, since it destroys the session objects that another start
  // would need.
  for (int force : {0, 1}) {
    std::atomic<bool> release{false};
    std::atomic<int> outcome{-1};
    std::atomic<bool> forced{false};
    CountingMail mail(app_, [&](MailRun& self) {
      const ThreadStopResult stop = StopThreadRun(Objects(), self, slot_, force);
      outcome = static_cast<int>(stop.outcome);
      forced = stop.forced;
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 0;
    });
    ASSERT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadNoError);
    ASSERT_TRUE(WaitUntil([&] { return outcome.load() >= 0; }));
    EXPECT_EQ(outcome.load(), static_cast<int>(ThreadStopOutcome::kCancelFailed)) << force;
    EXPECT_EQ(forced.load(), force == 1);
    // Without force the run is back in slot_; with force the slot is empty although the body still
    // waits for `release`.
    EXPECT_EQ(slot_ != nullptr, force == 0);
    release = true;
    if (force == 0) {
      ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
      EXPECT_EQ(StopThreadRun(Objects(), mail, slot_, 0).outcome, ThreadStopOutcome::kEnded);
    } else {
      // The forced stop left the run with the session objects, which wait for it as they go.
      app_.sessions.reset();
      EXPECT_TRUE(mail.left.load());
    }
    EXPECT_EQ(mail.finishes.load(), 1);
  }
}

TEST_F(ThreadRunsTest, ARunThatIgnoresItsCancelGoesBackIntoItsSlot) {
  // The body takes no cancellation point until released, so the cancel and the wait after it
  // both run into the thread layer's bound.
  std::atomic<bool> release{false};
  CountingMail stubborn(app_, [&](MailRun&) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  });
  ASSERT_EQ(StartThreadRun(Objects(), stubborn, slot_), kThreadNoError);
  vqThreadRecord* record = slot_;
  const TimedStop first = StopWhenBlocked(Objects(), stubborn, slot_, 0);
  EXPECT_EQ(first.result.outcome, ThreadStopOutcome::kWaitFailed);
  EXPECT_FALSE(first.result.forced);
  EXPECT_FALSE(first.result.SlotFreed());
  EXPECT_EQ(slot_, record);
  EXPECT_EQ(StartThreadRun(Objects(), stubborn, slot_), kThreadAlreadyRunning);

  release = true;
  const ThreadStopResult second = StopThreadRun(Objects(), stubborn, slot_, 0);
  // This is kStopped and not kEnded, though the body now returns by itself: the cancel requested
  // by the first stop still counts.
  EXPECT_EQ(second.outcome, ThreadStopOutcome::kStopped);
  EXPECT_EQ(slot_, nullptr);
  EXPECT_EQ(stubborn.cancels.load(), 1);  // the second stop found it cancelled already
}

}  // namespace
