// The session objects torn down while the chatroom client is in the middle of its log-on: the run
// reads no AppGlobals::sessions (which its owner has already let go of) and ends with the rest.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "room_client_helper.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/wait_until.h"

namespace {

constexpr char kPassword[] = "the room password";

// A run that waits until it is stopped; its stop (on the stopper, as OnCancel runs) calls
// `onStop`. Started into the chat server's slot, it is the first run a tear-down stops.
class StopProbe : public vqThread {
 public:
  std::function<void()> onStop;

 protected:
  int Run(vqThreadRecord*) override {
    while (vqThread::SleepMilliseconds(1000) == 0) {
    }
    return 0;
  }
  void OnCancel(vqThreadRecord*) override {
    if (onStop) onStop();
  }
};

bool RunEnded(SessionObjects& objects, vqThreadRecord* const& slot) {
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return slot == nullptr || slot->State() == kThreadExited;
}

// The welcome is held back until the tear-down has begun: the log-on then goes on to the UP
// record and the hand-over while AppGlobals::sessions is already null.
TEST(RoomTeardownTest, ATearDownDuringTheLogOnLeavesTheRunToItsSessionObjects) {
  RoomServerSettings settings;
  settings.faultStep = RoomStep::kWelcome;
  settings.fault = RoomFault::kHold;
  ChatroomServer server(settings);
  server.AddAccount("alice", kPassword);
  ASSERT_TRUE(server.Start());
  RoomClient alice("alice", kPassword, server.Port());
  SessionObjects* objects = alice.app.sessions.get();

  StopProbe probe;
  std::atomic<bool> logOnEnded{false};
  probe.onStop = [&] {
    // The tear-down has begun (the owner's pointer is null): the log-on may go on now.
    server.ReleaseHold();
    logOnEnded = WaitUntil([&] { return RunEnded(*objects, objects->roomClientThreadRecord); });
  };
  ASSERT_EQ(StartThreadRun(*objects, probe, objects->serverThreadRecord), kThreadNoError);
  ASSERT_TRUE(alice.Start());
  ASSERT_TRUE(server.WaitUntilHolding());

  alice.app.sessions.reset();
  EXPECT_TRUE(logOnEnded.load());
  // Every run ended with the objects: the session the log-on started too, and its connection.
  EXPECT_EQ(alice.app.connected.load(), 0);
  EXPECT_EQ(alice.app.chatPeer.socketHandle.load(), -1);
  EXPECT_TRUE(server.WaitForNoConnection(10000));
}

}  // namespace
