// A server that falls silent: the log-on gives up after the session time-out at the step that
// waits; a stop during a wait ends it at once and leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>

#include "room_client_helper.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/wait_until.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The banner is the first wait, before any key derivation: a one-second time-out is safe there
// on a loaded machine (the later steps' silences end the same way, through the same waits).
TEST(RoomWait, SilentServerEndsTheWaitingStepAfterTheTimeOut) {
  RoomServerSettings settings;
  settings.faultStep = RoomStep::kBanner;
  settings.fault = RoomFault::kSilent;
  ChatroomServer server(settings);
  server.AddAccount("alice", kRoomPassword);
  ASSERT_TRUE(server.Start());
  RoomClient client("alice", kRoomPassword, server.Port(), 1);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.LogOn(), -1);
  const double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 20.0);  // only a hang fails this
  EXPECT_TRUE(client.Reported("Error receiving SPPCR banner HDR"))
      << ::testing::PrintToString(client.Reports());
  EXPECT_TRUE(client.LeftNothing());
  EXPECT_TRUE(server.WaitForNoConnection());
}

TEST(RoomWait, StopWhileWaitingForTheBannerReturnsPromptly) {
  RoomServerSettings settings;
  settings.faultStep = RoomStep::kBanner;
  settings.fault = RoomFault::kSilent;
  ChatroomServer server(settings);
  server.AddAccount("alice", kRoomPassword);
  ASSERT_TRUE(server.Start());
  RoomClient client("alice", kRoomPassword, server.Port(), 600);
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(WaitUntil([&] { return client.Reported("Reading SPPCR warning banner"); }));

  const auto start = std::chrono::steady_clock::now();
  const ThreadStopResult stop =
      StopThreadRun(client.Objects(), client.Objects().roomClientThread, client.Slot(), 1);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(stop.outcome, ThreadStopOutcome::kStopped);
  EXPECT_TRUE(client.LeftNothing());
  EXPECT_FALSE(client.Reported("Error receiving SPPCR banner"));
  EXPECT_TRUE(server.WaitForNoConnection());
}

}  // namespace
