/*
 * Checks the lockable transfer record held in AppGlobals: how a transfer fills it in, how a second
 * thread waits for it, and how it comes free when its holder is cancelled. The fixture connects
 * AppGlobals to a recording window, so error reports can be searched as text, while the lock's own
 * state is read from the busy flag, the mutex and the condition's waiter count. A lock that
 * returns 1 has to be matched by an unlock, or the next locker waits up to the limit. Tests that
 * need a thread to be asleep wait for it to be counted as a waiter before going on.
 */
#include "sessions/transfer/transfer_status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "sessions/control/session_objects.h"
#include "support/threads/thread.h"
#include "tests/common/recording_windows.h"
#include "tests/common/wait_until.h"

namespace {

class TransferStatusTest : public ::testing::Test {
 protected:
  TransferStatusTest() {
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    AttachSessionObjects(app_);
  }
  bool Reported(const std::string& part) const {
    return windows_.CountContaining(RecordingWindows::Kind::kStatusLine, part) > 0;
  }
  SppftStatus Copy() {
    SppftStatus copy;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(CopySppftStatus(app_, 0, &copy));
    return copy;
  }

  // Declared before app_, so it is destroyed after it and the pointer stored in app_.windows stays
  // valid for as long as app_ lives.
  RecordingWindows windows_;
  AppGlobals app_;
};

TEST_F(TransferStatusTest, ResetMeansNoTransferBegun) {
  SppftStatus status = Copy();
  // -1 in both fields differs from the 0 that a begun transfer shows for the direction it does not
  // use.
  EXPECT_EQ(status.sending, -1);
  EXPECT_EQ(status.receiving, -1);
  EXPECT_EQ(status.startTime, 0);
  EXPECT_EQ(status.bytesSent, 0u);

  PeerSession peer;
  peer.bytesSent = 100;
  peer.bytesReceived = 40;
  BeginSppftStatus(app_, 1, true);
  // A file without a name still adds its size but no text: 7 + 5 gives the 12 checked below, and
  // the one name is stored with a space after it.
  AddSppftFile(app_, 1, nullptr, 7);
  const vqString name("/tmp/a.bin");
  AddSppftFile(app_, 1, &name, 5);
  RefreshSppftCounters(app_, 1, peer);
  EndSppftStatus(app_, 1);
  status = Copy();
  EXPECT_EQ(status.sending, 1);
  EXPECT_EQ(status.receiving, 0);
  EXPECT_EQ(std::string(status.fileName.c_str()), "/tmp/a.bin ");
  EXPECT_EQ(status.fileSize, 12u);
  EXPECT_EQ(status.bytesSent, 100u);
  EXPECT_EQ(status.bytesReceived, 40u);
  EXPECT_GT(status.startTime, 0);
  // Not strictly greater, since a transfer this short can begin and end at the same clock reading.
  EXPECT_GE(status.endTime, status.startTime);

  // A new transfer starts from an empty record, whichever way it goes.
  BeginSppftStatus(app_, 1, false);
  status = Copy();
  EXPECT_EQ(status.sending, 0);
  EXPECT_EQ(status.receiving, 1);
  EXPECT_TRUE(status.fileName.IsEmpty());
  EXPECT_EQ(status.fileSize, 0u);
  EXPECT_EQ(status.bytesSent, 0u);
  EXPECT_EQ(status.endTime, 0);

  status.Reset();
  EXPECT_EQ(status.sending, -1);
  EXPECT_EQ(status.receiving, -1);
}

TEST_F(TransferStatusTest, AWaiterGivesUpAtTheWaitLimit) {
  app_.transferStatusWaitLimit = 1;
  ASSERT_EQ(LockSppftStatus(app_, 0), 1);
  int result = -1;
  std::thread other([&] { result = LockSppftStatus(app_, 1); });
  // Joined before the unlock, so the wait can end only by reaching its limit.
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Reported("Error locking SPPFT status HDR"));
  // The holder is unaffected and the record is free again after it.
  EXPECT_EQ(UnlockSppftStatus(app_, 0), 1);
  EXPECT_EQ(LockSppftStatus(app_, 0), 1);
  EXPECT_EQ(UnlockSppftStatus(app_, 0), 1);
}

TEST_F(TransferStatusTest, AWaiterGetsTheRecordWhenItsHolderLetsGo) {
  ASSERT_EQ(LockSppftStatus(app_, 0), 1);
  std::atomic<int> result{-1};
  std::thread other([&] { result = LockSppftStatus(app_, 1); });
  // The flag is the lock: once the waiter sleeps, the mutex itself is free while the record is
  // held (waited for, since the waiter lets the mutex go only after it has registered).
  ASSERT_TRUE(WaitUntil([&] {
    return app_.transferStatusCondition.WaiterCount() == 1 &&
           app_.transferStatusMutex.LockCount() == 0;
  }));
  EXPECT_EQ(result.load(), -1);
  UnlockSppftStatus(app_, 0);
  other.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(app_.transferStatusBusy.load(), 1);
  // The waiter ended still holding the record, so this thread unlocks it on its behalf.
  UnlockSppftStatus(app_, 1);
  EXPECT_FALSE(Reported("Error locking SPPFT status HDR"));
}

// A worker that holds the record and is then cancelled: its unlock cannot take the mutex.
class HoldingWorker : public vqThread {
 public:
  explicit HoldingWorker(AppGlobals& app) : app_(app) {}
  std::atomic<bool> holding{false};

 protected:
  int Run(vqThreadRecord*) override {
    if (LockSppftStatus(app_, 1) != 1) return -1;
    holding = true;
    (void)vqThread::Sleep(600);  // a cancellation point: the test cancels the run here
    UnlockSppftStatus(app_, 1);
    return 0;
  }

 private:
  AppGlobals& app_;
};

TEST_F(TransferStatusTest, AHolderCancelledWhileHoldingStillFreesTheRecord) {
  HoldingWorker worker(app_);
  vqThreadRecord* record = worker.Create();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return worker.holding.load(); }));
  std::atomic<int> result{-1};
  std::thread reader([&] { result = LockSppftStatus(app_, 0); });
  // The reader must be asleep before the cancel, so that it is the cancelled worker's unlock that
  // lets it in.
  ASSERT_TRUE(WaitUntil([&] { return app_.transferStatusCondition.WaiterCount() == 1; }));
  EXPECT_EQ(0, worker.Cancel(record));
  reader.join();
  EXPECT_EQ(result.load(), 1);
  UnlockSppftStatus(app_, 0);
  EXPECT_EQ(0, worker.Destroy(record, 1));
}

TEST_F(TransferStatusTest, ACancelledWorkerGetsNoRecordAndNoReport) {
  class LateWorker : public vqThread {
   public:
    explicit LateWorker(AppGlobals& app) : app_(app) {}
    std::atomic<bool> waiting{false};
    std::atomic<int> result{-1};

   protected:
    int Run(vqThreadRecord*) override {
      waiting = true;
      result = LockSppftStatus(app_, 1);
      return 0;
    }

   private:
    AppGlobals& app_;
  } worker(app_);
  ASSERT_EQ(LockSppftStatus(app_, 0), 1);
  vqThreadRecord* record = worker.Create();
  ASSERT_NE(record, nullptr);
  // Once counted as a waiter, the worker is inside LockSppftStatus, so the cancel meets it during
  // the wait and not before.
  ASSERT_TRUE(WaitUntil([&] { return app_.transferStatusCondition.WaiterCount() == 1; }));
  EXPECT_EQ(0, worker.Cancel(record));
  // Read straight after Cancel(), so the run has to be over by the time that call returns. The
  // starting value of -1 shows that the lock call did return.
  EXPECT_EQ(worker.result.load(), 0);
  EXPECT_FALSE(Reported("Error locking SPPFT status HDR"));
  EXPECT_EQ(app_.transferStatusBusy.load(), 1);  // still this thread's
  UnlockSppftStatus(app_, 0);
  EXPECT_EQ(0, worker.Destroy(record, 1));
}

TEST_F(TransferStatusTest, WithoutSessionObjectsTheUpdatesDoNothing) {
  AppGlobals bare;
  SppftStatus copy;
  // Neither a reset nor a begun transfer sets 5, so finding it again proves that the refused copy
  // wrote nothing here.
  copy.sending = 5;
  BeginSppftStatus(bare, 1, true);
  EXPECT_EQ(TransferStatusOf(bare), nullptr);
  EXPECT_FALSE(CopySppftStatus(bare, 1, &copy));
  EXPECT_EQ(copy.sending, 5);
  EXPECT_EQ(bare.transferStatusBusy.load(), 0);
}

}  // namespace
