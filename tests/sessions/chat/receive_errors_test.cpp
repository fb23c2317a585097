// What the receive thread does with messages it cannot take: those it shows and skips, and those
// that end the session because the partner's stream can no longer be trusted or followed.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "live_session_helper.h"
#include "sessions/control/wire_limits.h"
#include "tests/sessions/session_test_helper.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sealed under another key, a header's verifier (or, rarely, only its tag) does not match ours.
TEST(ReceiveErrorsTest, AMessageUnderAnotherKeyIsShownAndSkipped) {
  LiveSession session;
  ASSERT_TRUE(session.OpenAndStart());
  AppGlobals& bob = session.partner.app;
  bob.SetShared(bob.sessionKey, "not the shared key");
  ASSERT_EQ(session.Send('T', 65), 1);
  bob.SetShared(bob.sessionKey, kTestKey);
  ASSERT_TRUE(session.SessionGoesOn());

  const std::vector<std::string> lines = session.ConversationTexts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0] == "bob using bad encryption key\n\n" ||
              lines[0] == "bob using wrong encryption key\n\n")
      << lines[0];
  EXPECT_TRUE(session.local.Reported("bob using bad encryption key") ||
              session.local.Reported("bob using wrong encryption key"));
  // The skipped notice changed nothing.
  EXPECT_EQ(session.local.windows.Texts(Kind::kStatusBar),
            std::vector<std::string>{"bob sent text message"});
  EXPECT_TRUE(session.Echoes().empty());
}

struct EndingCase {
  const char* what;
  bool roomMode;
  std::function<void(LiveSession&)> prepare;
  std::function<bool(LiveSession&)> send;
  std::vector<std::string> conversation;
  std::vector<std::string> reports;
};

const char* const kFatal = "Fatal session error communicating with bob\nEnding chat session\n\n";
const char* const kClosed = "bob has closed this session.\nSigning off...\n";

std::vector<EndingCase> EndingCases() {
  return {
      {"a header in clear (mode 0)", false, nullptr,
       [](LiveSession& s) {
         ControlHeader header;
         header.Build("bob", 'S', 5);
         return s.SendFrame(SealedHeader(header, 0));
       },
       {kFatal}, {"bob sent invalid SPPC CT HDR"}},
      {"a header that is not one (no such command)", false, nullptr,
       [](LiveSession& s) {
         ControlHeader header;
         header.Build("bob", 'X', 0);
         return s.SendFrame(SealedHeader(header));
       },
       {kFatal}, {"bob sent bad SPPC CT HDR"}},
      {"a header whose name never ends", false, nullptr,
       [](LiveSession& s) {
         ControlHeader header;
         header.Build("bob", 'S', 5);
         for (uint8_t& byte : header.name) byte = 'n';
         return s.SendFrame(SealedHeader(header));
       },
       {kFatal}, {"bob sent bad SPPC CT HDR"}},
      {"a chat line of length 0", false, nullptr,
       [](LiveSession& s) { return s.Send('S', 0) == 1; }, {kClosed},
       {"bob has closed this SPPC session"}},
      {"a chat line longer than any body may be (its body never comes)", false, nullptr,
       [](LiveSession& s) { return s.Send('S', kMaxSealedBody + 1) == 1; }, {kClosed},
       {"Error receiving read text data", "bob has closed this SPPC session"}},
      {"a chat line whose body stops halfway", false,
       [](LiveSession& s) {
         s.local.Peer().timeoutSeconds = 0;
         s.local.Peer().timeoutMicroseconds = 300000;
       },
       [](LiveSession& s) { return s.Send('S', 64) == 1 && s.SendRaw(Bytes(32, 0x5A)); },
       {kClosed}, {"Error receiving read text data", "bob has closed this SPPC session"}},
      {"a statistics reply longer than any body may be", true, nullptr,
       [](LiveSession& s) { return s.Send('s', kMaxSealedBody + 1) == 1; },
       {"Lobby has closed this session.\nSigning off...\n"},
       {"Error receiving SPPCR stats", "Lobby has closed this SPPCR session"}},
      {"an administrator message of length 0 in a chatroom", true, nullptr,
       [](LiveSession& s) { return s.Send('a', 0) == 1; },
       {"Lobby has closed this session.\nSigning off...\n"},
       {"Lobby has closed this SPPCR session"}},
  };
}

TEST(ReceiveErrorsTest, WhatCannotBeFollowedEndsTheSession) {
  for (const EndingCase& c : EndingCases()) {
    SCOPED_TRACE(c.what);
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.chatRoomMode = c.roomMode ? 1 : 0;
    app.SetShared(app.roomServerName, "Lobby");
    app.roomStatsPending = 1;
    if (c.prepare) c.prepare(session);
    ASSERT_TRUE(session.Start());
    const auto start = Clock::now();
    ASSERT_TRUE(c.send(session));
    ASSERT_TRUE(session.WaitForRunEnd());
    // Nothing waited for a body the partner never sent (its wait would be minutes).
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kPromptSeconds);
    EXPECT_EQ(session.RunResult(), -1);
    EXPECT_EQ(session.ConversationTexts(), c.conversation);
    for (const std::string& report : c.reports) {
      EXPECT_TRUE(session.local.Reported(report)) << report;
    }
    // The end tells the partner and leaves no session behind.
    ReceivedMessage goodbye = session.Receive();
    ASSERT_TRUE(goodbye.Whole());
    EXPECT_EQ(goodbye.head.Letter(), 'D');
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.chatRoomMode.load(), 0);
    EXPECT_EQ(app.roomStatsPending.load(), 0);
    EXPECT_EQ(session.local.Peer().socketHandle.load(), -1);
  }
}

// An empty frame is a notice, not a message: reported once, and the session goes on.
TEST(ReceiveErrorsTest, AnEmptyFrameIsReportedOnceAndTheSessionGoesOn) {
  LiveSession session;
  ASSERT_TRUE(session.OpenAndStart());
  ASSERT_TRUE(session.SendRaw(FrameHeaderBytes(0)));
  ASSERT_TRUE(session.SessionGoesOn());
  EXPECT_EQ(session.ReportCount("Submitted bad SPPC TK request"), 1u);
  EXPECT_TRUE(session.local.Reported("bob@127.0.0.1 "));  // a line about the peer
  EXPECT_EQ(session.ConversationTexts(), std::vector<std::string>{"bob Says>\nstill here\n\n"});
}

// A partner that says nothing for the idle limit is taken for gone; so is one whose connection
// broke. The end still tries to say goodbye; to a broken connection that fails, and is reported.
TEST(ReceiveErrorsTest, ASilentOrBrokenPartnerHasDisconnected) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "the connection was reset" : "silent for the idle limit");
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.waits.receiveIdleMs = broken ? 7200 * 1000 : 200;
    ASSERT_TRUE(session.Start());
    if (broken) {
      // Closing with a zero linger resets the connection instead of ending it in order.
      const linger reset{1, 0};
      const int handle = session.partner.Peer().socketHandle.load();
      ASSERT_EQ(setsockopt(handle, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
      session.partner.Peer().CloseConnection();
    }
    ASSERT_TRUE(session.WaitForRunEnd());
    EXPECT_EQ(session.RunResult(), -1);
    EXPECT_EQ(session.ConversationTexts(), std::vector<std::string>{"bob has disconnected\n"});
    EXPECT_TRUE(session.local.Reported("bob has disconnected"));
    EXPECT_TRUE(session.local.Reported("Sending SPPC DC request"));
    if (broken) {
      EXPECT_TRUE(session.local.Reported("Error disconnection SPPC client"));
    } else {
      ReceivedMessage goodbye = session.Receive();
      ASSERT_TRUE(goodbye.Whole());
      EXPECT_EQ(goodbye.head.Letter(), 'D');
      EXPECT_TRUE(session.PartnerSeesEnd());
    }
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(session.local.Peer().socketHandle.load(), -1);
  }
}

}  // namespace
