// A chat session between a host and a client, both this program, over 127.0.0.1: the start with
// the welcome banner, chat lines and typing notices both ways, the end from either side, and a
// line that is ended and taken again many times in a row.
#include <gtest/gtest.h>

#include <string>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/session_end.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"

namespace {

// The keystroke echo lines of a side's status window (those that continue the line before).
std::vector<std::string> Echoes(const ChatSide& side) {
  std::vector<std::string> echoes;
  for (const RecordingWindows::Call& call : side.windows.CallsOf(Kind::kStatusLine)) {
    if (call.b == 0) echoes.push_back(call.text);
  }
  return echoes;
}

TEST(ChatSessionTest, ClientStartsASessionWithTheHost) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());

  // The client shows the host's banner, its carriage returns removed.
  EXPECT_TRUE(line.client.WaitForConversation("\nAuthorised partners only.\n\n"));
  EXPECT_TRUE(line.client.WaitForReport("SPPC WM received"));
  EXPECT_EQ(line.client.app.hosting.load(), 0);
  EXPECT_EQ(line.client.Peer().ScreenName(), vqString("alice"));
  EXPECT_EQ(line.client.Peer().UserName(), vqString("alice"));

  // The host let bob in, in this order, and shows the session as live.
  for (const char* text : {"Established connection to 127.0.0.1\n", "bob is requesting a chat session\n",
                           "Starting chat session with bob\n"}) {
    EXPECT_TRUE(line.host.WaitForConversation(text)) << text;
  }
  EXPECT_TRUE(line.host.WaitForReport("SPPC session started"));
  EXPECT_EQ(line.host.Peer().ScreenName(), vqString("bob"));
  EXPECT_EQ(line.host.Peer().UserName(), vqString("bob"));
  EXPECT_EQ(line.host.app.CopyShared(line.host.app.peerAddress), vqString("127.0.0.1"));
  EXPECT_EQ(line.host.app.hosting.load(), 1);
  EXPECT_EQ(line.host.app.connectedClients.load(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !line.host.Lights().empty(); }));
  EXPECT_EQ(line.host.Lights().back(), 1);
  EXPECT_EQ(line.host.ConversationCount("Error connecting chat client"), 0u);

  // The receive threads announce their sessions: the host in its own name, the client in the host's.
  EXPECT_TRUE(line.host.WaitForReport("alice SPPC session started"));
  EXPECT_TRUE(line.client.WaitForReport("alice SPPC session started"));
}

// A partner's name is its own choice: control characters in it never reach the screen as such.
TEST(ChatSessionTest, ControlCharactersInAPartnersNameAreShownAsQuestionMarks) {
  ChatLine line;
  line.client.app.SetShared(line.client.app.screenName, "bo\x1b[2Jb");
  line.host.app.SetShared(line.host.app.screenName, "al\rice");
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  EXPECT_TRUE(line.host.WaitForConversation("bo?[2Jb is requesting a chat session\n"));
  EXPECT_TRUE(line.host.WaitForConversation("Starting chat session with bo?[2Jb\n"));
  ChatSide carol("carol");
  EXPECT_EQ(line.Connect(carol), -1);
  EXPECT_TRUE(carol.WaitForConversation("al?ice chat line is currently busy.\nSigning off...\n"));
  EXPECT_TRUE(carol.WaitForReport("al?ice SPPC line busy"));
  for (const std::string& text : line.host.Conversation()) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  }
}

TEST(ChatSessionTest, TheBannerIsShownAsTextWithoutCarriageReturnsAndClosedByOneEmptyLine) {
  struct Case {
    const char* banner;
    const char* shown;
  };
  const Case cases[] = {
      {"first line\r\nsecond line\r\n", "\nfirst line\nsecond line\n\n"},
      {"hi", "\nhi\n\n"},
      {"\r\r\n", "\n\n\n"},
      // A host's control bytes and bad bytes are shown as text.
      {"\x1B[2Jwelcome\x07 caf\xE9\n",
       "\n\xE2\x90\x9B[2Jwelcome\xE2\x90\x87 caf\xEF\xBF\xBD\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    ChatLine line;
    line.host.app.SetShared(line.host.app.bannerText, c.banner);
    ASSERT_TRUE(line.Host());
    ASSERT_TRUE(line.Open());
    EXPECT_TRUE(line.client.WaitForConversation(c.shown));
  }
}

TEST(ChatSessionTest, AnEmptyBannerIsLoadedFromTheBannerFileFirst) {
  ScratchFolder folder;
  WriteWhole(folder.File("warning.txt"), "Read from the file\n");
  ChatLine line;
  line.host.app.SetShared(line.host.app.bannerText, "");
  line.host.app.bannerPath = folder.File("warning.txt").c_str();
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  EXPECT_TRUE(line.client.WaitForConversation("\n\nRead from the file\n\n\n"));
  EXPECT_EQ(line.host.app.CopyShared(line.host.app.bannerText),
            vqString("\nRead from the file\n\n"));
}

TEST(ChatSessionTest, ChatLinesAndTypingNoticesGoBothWays) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());

  vqString sent;
  EXPECT_EQ(SendChatText(line.client.app, kGuiLock, vqString("hello alice\n"), &sent), ChatSendResult::kSent);
  EXPECT_EQ(sent, vqString("hello alice"));
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nhello alice\n\n"));
  EXPECT_EQ(SendChatText(line.host.app, kGuiLock, vqString("hi bob")), ChatSendResult::kSent);
  EXPECT_TRUE(line.client.WaitForConversation("alice Says>\nhi bob\n\n"));

  // Shown keys: the host's status window echoes them.
  line.client.app.allowViewableKey = 1;
  EXPECT_EQ(SendTypingNotice(line.client.app, kGuiLock, 'a'), TypingNoticeResult::kSent);
  EXPECT_EQ(SendTypingNotice(line.client.app, kGuiLock, 8), TypingNoticeResult::kSent);
  // Hidden keys: only "is typing".
  line.client.app.allowViewableKey = 0;
  EXPECT_EQ(SendTypingNotice(line.client.app, kGuiLock, 'z'), TypingNoticeResult::kSent);
  ASSERT_TRUE(line.host.windows.WaitForCount(Kind::kStatusBar, 4));
  EXPECT_EQ(Echoes(line.host), (std::vector<std::string>{"a", "\b"}));
  EXPECT_EQ(line.host.windows.Texts(Kind::kStatusBar).back(), "bob is typing a message");

  // The session goes on.
  EXPECT_EQ(SendChatText(line.client.app, kGuiLock, vqString("still here")), ChatSendResult::kSent);
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nstill here\n\n"));
  EXPECT_TRUE(line.client.SessionRunning());
  EXPECT_TRUE(line.host.SessionRunning());
}

TEST(ChatSessionTest, EitherSideEndsTheSessionAndTheOtherSeesTheSignOff) {
  for (bool clientEnds : {true, false}) {
    SCOPED_TRACE(clientEnds ? "the client ends" : "the host ends");
    ChatLine line;
    ASSERT_TRUE(line.Host());
    ASSERT_TRUE(line.Open());
    ChatSide& ending = clientEnds ? line.client : line.host;
    ChatSide& other = clientEnds ? line.host : line.client;
    const std::string name = clientEnds ? "bob" : "alice";

    EXPECT_EQ(StopReceiveThread(ending.app, 0), 1);
    EXPECT_TRUE(other.WaitForConversation(name + " has signed off\n"));
    EXPECT_TRUE(other.WaitForSessionEnd());
    EXPECT_TRUE(ending.WaitForSessionEnd());
    for (ChatSide* side : {&ending, &other}) {
      EXPECT_EQ(side->Peer().socketHandle.load(), -1);
      EXPECT_EQ(side->Peer().secondSocketHandle.load(), -1);
    }
    EXPECT_EQ(SendChatText(ending.app, kGuiLock, vqString("anyone?")), ChatSendResult::kNotConnected);
    // The host keeps its line open for the next partner.
    EXPECT_TRUE(line.ServerRunning());
  }
}

// The host takes the next partner as soon as the old session's flag is clear: its receive run may
// still be finishing then, and must not make the new session fail.
TEST(ChatSessionTest, EndAndReconnectManyTimesInARow) {
  constexpr int kRounds = 100;
  ChatLine line;
  ASSERT_TRUE(line.Host());
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(line.Connect(), 0);
    ASSERT_TRUE(WaitUntil([&] { return line.host.SessionRunning(); }));
    const std::string text = "round " + std::to_string(round);
    ASSERT_EQ(SendChatText(line.client.app, kGuiLock, vqString(text.c_str())), ChatSendResult::kSent);
    ASSERT_TRUE(line.host.WaitForConversation("bob Says>\n" + text + "\n\n"));
    ChatSide& ending = round % 2 == 0 ? line.client : line.host;
    ASSERT_EQ(StopReceiveThread(ending.app, 0), 1);
    // Only the flag is waited for: the next connect may come while the run still unwinds.
    ASSERT_TRUE(WaitUntil([&] { return line.host.app.connected.load() == 0; }));
    ASSERT_TRUE(line.client.WaitForSessionEnd());
  }
  EXPECT_EQ(line.host.app.connectedClients.load(), kRounds);
  EXPECT_EQ(line.host.ReportCount("SPPC session in progress"), 0u);
  EXPECT_EQ(line.host.ConversationCount("Error connecting chat client"), 0u);
  EXPECT_TRUE(line.ServerRunning());
}

}  // namespace
