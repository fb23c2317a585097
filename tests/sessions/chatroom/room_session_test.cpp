// Two members in one room on the test server: the log-on, what the room shows, a line relayed from
// one member to the other, the statistics, an administrator message, and the server's sign-off.
#include <gtest/gtest.h>

#include "app/sealed_string.h"
#include "room_client_helper.h"
#include "sessions/chatroom/room_messages.h"
#include "sessions/control/session_socket.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/wait_until.h"

namespace {

std::string Opened(const AppGlobals& app) {
  const vqByteBuffer blob = app.CopyShared(app.roomPassword);
  vqString text;
  if (OpenSealedString(&text, blob.Data(), blob.Length()) != vqCipherError::kOk) return "";
  return std::string(text.c_str(), text.Length());
}

std::string Shared(const AppGlobals& app, const vqString& member) {
  const vqString copy = app.CopyShared(member);
  return std::string(copy.c_str(), copy.Length());
}

TEST(RoomSession, TwoMembersTalkAndTheServerEndsOne) {
  ChatroomServer server;
  server.AddAccount("alice", "alice's password");
  server.AddAccount("bob", "bob's password!");
  ASSERT_TRUE(server.Start());
  RoomClient alice("alice", "alice's password", server.Port());
  RoomClient bob("bob", "bob's password!", server.Port());
  const vqByteBuffer aliceBlob = alice.app.CopyShared(alice.app.roomPassword);

  ASSERT_EQ(alice.LogOn(), 0);
  ASSERT_EQ(bob.LogOn(), 0);
  ASSERT_TRUE(server.WaitForMembers(2));

  // The session is the receive thread's, under the room user name.
  EXPECT_EQ(alice.app.connected.load(), 1);
  EXPECT_EQ(alice.app.chatRoomMode.load(), 1);
  EXPECT_EQ(alice.app.hosting.load(), 0);
  EXPECT_EQ(Shared(alice.app, alice.app.screenName), "alice");
  EXPECT_EQ(Shared(alice.app, alice.app.roomServerName), "QuorinRoom");
  EXPECT_LT(alice.Objects().roomClientThread.Handle(), 0);  // handed over
  EXPECT_GE(alice.app.chatPeer.socketHandle.load(), 0);
  EXPECT_TRUE(alice.Objects().roomUpRecord.IsValid());
  EXPECT_TRUE(alice.WaitForConversationPart("QuorinRoom chat session started at: "));
  // Banner without its carriage returns, then the welcome, each between line ends.
  EXPECT_TRUE(AnyContains(alice.Conversation(), "\nAuthorised members only.\nBe kind.\n\n"));
  EXPECT_TRUE(AnyContains(alice.Conversation(), "\nWelcome to the room\n"));
  EXPECT_TRUE(alice.Reported("Client auth successful"));
  EXPECT_TRUE(alice.EventTexts().empty());

  // The password was sealed anew (fresh salt) and still opens to itself.
  const vqByteBuffer newBlob = alice.app.CopyShared(alice.app.roomPassword);
  ASSERT_EQ(newBlob.Length(), aliceBlob.Length());
  EXPECT_NE(std::string(reinterpret_cast<const char*>(newBlob.Data()), 16),
            std::string(reinterpret_cast<const char*>(aliceBlob.Data()), 16));
  EXPECT_EQ(Opened(alice.app), "alice's password");

  // A line from alice reaches bob under her room name.
  ASSERT_EQ(alice.SendTyping(), 1);
  ASSERT_EQ(alice.SendLine("hello room"), 1);
  EXPECT_TRUE(bob.WaitForConversation("alice Says>\nhello room\n\n"));

  // The statistics: both names, and the wait is over.
  alice.app.SetShared(alice.app.roomStatsText, "");
  alice.app.roomStatsPending = 1;
  SessionSocket socket;
  ASSERT_EQ(SendStatsRequest(alice.app, 0, socket, alice.app.chatPeer), 1);
  ASSERT_TRUE(WaitUntil([&] { return alice.app.roomStatsPending.load() == 0; }));
  const std::string stats = Shared(alice.app, alice.app.roomStatsText);
  EXPECT_NE(stats.find("alice"), std::string::npos) << stats;
  EXPECT_NE(stats.find("bob"), std::string::npos) << stats;

  // Every header the server had from alice after the log-on carries her room name.
  ASSERT_TRUE(WaitUntil([&] { return server.Letters("alice") == "TSs"; }));
  for (const std::string& name : server.SenderNames("alice")) EXPECT_EQ(name, "alice");

  // An administrator message is shown as it is.
  ASSERT_TRUE(server.PushAdmin("The room closes at ten"));
  EXPECT_TRUE(bob.WaitForConversation("The room closes at ten\n\n"));

  // The server signs bob off: his session ends and a waiting statistics request ends with it.
  bob.app.roomStatsPending = 1;
  ASSERT_TRUE(server.PushDisconnect("bob"));
  ASSERT_TRUE(WaitUntil([&] {
    return bob.app.connected.load() == 0 && bob.app.roomStatsPending.load() == 0;
  }));
  EXPECT_EQ(bob.app.chatRoomMode.load(), 0);
  EXPECT_TRUE(server.WaitForMembers(1));
  EXPECT_EQ(alice.app.connected.load(), 1);
}

// A busy answer shows its text and the log-on goes on: the server decides with the UP record.
TEST(RoomSession, BusyAnswerShowsItsTextAndGoesOn) {
  RoomServerSettings settings;
  settings.welcomeLetter = 'B';
  settings.welcomeText = "The room is busy, hold on";
  ChatroomServer server(settings);
  server.AddAccount("carol", "carol's password");
  ASSERT_TRUE(server.Start());
  RoomClient carol("carol", "carol's password", server.Port());
  ASSERT_EQ(carol.LogOn(), 0);
  EXPECT_TRUE(AnyContains(carol.Conversation(), "\nThe room is busy, hold on\n"));
  EXPECT_EQ(carol.app.connected.load(), 1);
}

// A banner packet whose text is empty (byte 3 is NUL) shows nothing: the conversation has the
// welcome and the session's start line only.
TEST(RoomSession, EmptyBannerShowsNothing) {
  RoomServerSettings settings;
  settings.bannerText = "";
  ChatroomServer server(settings);
  server.AddAccount("erin", "erin's password");
  ASSERT_TRUE(server.Start());
  RoomClient erin("erin", "erin's password", server.Port());
  ASSERT_EQ(erin.LogOn(), 0);
  ASSERT_TRUE(erin.WaitForConversationPart(" chat session started at: "));
  const std::vector<std::string> lines = erin.Conversation();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "\nWelcome to the room\n");
  EXPECT_TRUE(erin.Reported("SPPCR banner received"));
}

// The room's banner and welcome are shown as text: its control bytes as pictures, a bad byte as
// U+FFFD.
TEST(RoomSession, TheBannerAndTheWelcomeAreShownAsText) {
  RoomServerSettings settings;
  settings.bannerText = "\x1B[2JRules\x07\r\n";
  settings.welcomeText = std::string("Caf\xE9\0 open", 10);
  ChatroomServer server(settings);
  server.AddAccount("erin", "erin's password");
  ASSERT_TRUE(server.Start());
  RoomClient erin("erin", "erin's password", server.Port());
  ASSERT_EQ(erin.LogOn(), 0);
  ASSERT_TRUE(erin.WaitForConversationPart(" chat session started at: "));
  const std::vector<std::string> lines = erin.Conversation();
  ASSERT_GE(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "\n\xE2\x90\x9B[2JRules\xE2\x90\x87\n\n");
  EXPECT_EQ(lines[1], "\nCaf\xEF\xBF\xBD\xE2\x90\x80 open\n");
}

// The room user name is the screen name only while the session runs from that name: a log-on that
// fails at the start of the receive thread gives the old name back (and says goodbye as the room
// user).
class BlockingThread : public vqThread {
 protected:
  int Run(vqThreadRecord*) override {
    while (SleepMilliseconds(100) == 0) {
    }
    return 0;
  }
};

TEST(RoomSession, FailedSessionStartGivesTheScreenNameBack) {
  ChatroomServer server;
  server.AddAccount("dave", "dave's password");
  ASSERT_TRUE(server.Start());
  RoomClient dave("dave", "dave's password", server.Port());
  BlockingThread blocker;
  ASSERT_EQ(StartThreadRun(dave.Objects(), blocker, dave.Objects().receiveThreadRecord),
            kThreadNoError);

  EXPECT_EQ(dave.LogOn(), -1);
  EXPECT_TRUE(dave.Reported("Error starting SPPCR sessionCould not start SPPCR TK thread"));
  EXPECT_EQ(dave.EventTexts(), std::vector<std::string>{"Error starting chatroom session"});
  EXPECT_EQ(Shared(dave.app, dave.app.screenName), "screen name");
  ASSERT_TRUE(WaitUntil([&] { return server.Letters("dave") == "D"; }));
  EXPECT_EQ(server.SenderNames("dave"), std::vector<std::string>{"dave"});

  const ThreadStopResult stop =
      StopThreadRun(dave.Objects(), blocker, dave.Objects().receiveThreadRecord, 1);
  EXPECT_EQ(stop.outcome, ThreadStopOutcome::kStopped);
  EXPECT_TRUE(dave.LeftNothing());
  EXPECT_TRUE(server.WaitForNoConnection());
}

}  // namespace
