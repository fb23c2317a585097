// The busy gauge over whole transfers on a live chat line: every level a transfer thread begins
// is ended once, whichever side sends, whichever side hosts, and when a transfer is stopped.
#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "sessions/transfer/transfer_start.h"
#include "tests/common/wait_until.h"
#include "transfer_line_helper.h"

namespace {

struct BusyCount {
  int begun = 0;
  int ended = 0;
};

BusyCount BusyCountOf(const ChatSide& side) {
  BusyCount count;
  for (const RecordingWindows::Call& call : side.windows.CallsOf(Kind::kBusy)) {
    ++(call.a != 0 ? count.begun : count.ended);
  }
  return count;
}

void ExpectBalanced(const ChatSide& side, const char* name) {
  const BusyCount count = BusyCountOf(side);
  EXPECT_GT(count.begun, 0) << name;
  EXPECT_EQ(count.ended, count.begun) << name;
}

class TransferBusyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.Open()); }
  TransferLine t;
};

TEST_F(TransferBusyTest, EachLevelBegunIsEndedOnceOverAnUploadAndADownload) {
  for (ChatSide* sender : {&t.host, &t.client}) {
    ChatSide& receiver = sender == &t.host ? t.client : t.host;
    const size_t before = receiver.ConversationCount("File transfer successful");
    ASSERT_TRUE(t.Send(*sender, {t.MakeFile(*sender, "f.bin", Pattern(9000))}));
    ASSERT_TRUE(WaitUntil(
        [&] { return receiver.ConversationCount("File transfer successful") == before + 1; },
        120000));
    ASSERT_TRUE(t.WaitForIdle());
  }
  ExpectBalanced(t.host, "host");
  ExpectBalanced(t.client, "client");
}

TEST_F(TransferBusyTest, AStoppedTransferEndsItsLevelsOnce) {
  const std::string big = t.MakeFile(t.host, "big.bin", Pattern(64 << 20, 5));
  ASSERT_TRUE(t.Send(t.host, {big}));
  ASSERT_TRUE(WaitUntil([&] { return t.client.app.transferPeer.bytesReceived.load() > 100000; },
                        120000));
  EXPECT_EQ(StopTransferThreads(t.host.app, 1, 0), 1);
  ASSERT_TRUE(t.WaitForIdle());
  ExpectBalanced(t.host, "host");
  ExpectBalanced(t.client, "client");
}

}  // namespace
