// Partners that do not get a session: a second client while one is live, a client or host under
// another key, and scripted partners that pass the authentication and then depart from the
// protocol, or fall silent. The host goes on serving after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "live_session_helper.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/control/wire_limits.h"
#include "support/crypto/cipher_error.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/wait_until.h"

namespace {

constexpr char kOtherKey[] = "not the key at all";

Bytes SealedUnder(const ControlHeader& header, const std::string& key) {
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  return SealStream(Compress2(Bytes(image, image + sizeof header), 6), 1, key);
}

// A header sealed under the right key whose tag was changed on the way.
Bytes SealedWithBadTag(const ControlHeader& header) {
  Bytes sealed = SealedHeader(header);
  sealed.back() ^= 0x01;
  return sealed;
}

ControlHeader Header(const char* name, char letter, uint32_t value = 0) {
  ControlHeader header;
  header.Build(name, letter, value);
  return header;
}

// The command letter of a sealed header from the program, or 0 when it does not open.
char LetterOf(const Bytes& payload) {
  const std::optional<Bytes> plain = LiteralUnseal(payload);
  if (!plain || plain->size() != sizeof(ControlHeader)) return 0;
  ControlHeader header;
  std::copy(plain->begin(), plain->end(), reinterpret_cast<uint8_t*>(&header));
  return header.Letter();
}

// A scripted client of the host: connects and passes the authentication.
struct ScriptedClient {
  explicit ScriptedClient(ChatLine& line) : handle(line.ConnectRaw()), peer(handle, 30000) {}
  ~ScriptedClient() { vqSocket::CloseHandleRef(handle); }
  int handle;
  ScriptedPeer peer;
};

TEST(ChatRefusalTest, ASecondClientWhileASessionIsLiveIsToldTheLineIsBusy) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  ChatSide carol("carol");

  EXPECT_EQ(line.Connect(carol), -1);
  EXPECT_TRUE(carol.WaitForConversation("alice chat line is currently busy.\nSigning off...\n"));
  EXPECT_TRUE(carol.WaitForReport("alice SPPC line busy"));
  EXPECT_EQ(carol.app.connected.load(), 0);
  EXPECT_EQ(carol.Peer().socketHandle.load(), -1);
  EXPECT_EQ(carol.Peer().secondSocketHandle.load(), -1);
  EXPECT_TRUE(carol.Events().empty());

  EXPECT_TRUE(line.host.WaitForConversation("Session in progress carol connection refused\n"));
  EXPECT_TRUE(line.host.WaitForReport("SPPC session in progress connection refused"));
  // The live session is untouched.
  EXPECT_TRUE(WaitUntil([&] { return line.host.app.connectedClients.load() == 1; }));
  EXPECT_EQ(line.host.Peer().ScreenName(), vqString("bob"));
  EXPECT_EQ(SendChatText(line.client.app, 0, vqString("still with you")), ChatSendResult::kSent);
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nstill with you\n\n"));
  EXPECT_TRUE(line.host.SessionRunning());
  EXPECT_TRUE(line.client.SessionRunning());
}

TEST(ChatRefusalTest, AClientWithAnotherKeyFailsTheAuthentication) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  line.client.app.SetShared(line.client.app.sessionKey, kOtherKey);

  EXPECT_EQ(line.Connect(), -1);
  EXPECT_TRUE(line.client.WaitForEvent("Error connecting to 127.0.0.1"));
  EXPECT_TRUE(line.client.WaitForReport("Error connecting to 127.0.0.1"));
  EXPECT_EQ(line.client.app.connected.load(), 0);
  EXPECT_EQ(line.client.Peer().socketHandle.load(), -1);

  // The first caller that fails the key after a quiet while is told in full, step by step.
  EXPECT_TRUE(line.host.WaitForReport("SPPC auth failed"));
  EXPECT_TRUE(line.host.WaitForConversation("Error connecting chat client\n"));
  EXPECT_TRUE(line.host.WaitForConversation("The chat session was not started\n"));
  ASSERT_TRUE(WaitUntil([&] { return !line.host.Lights().empty(); }));
  EXPECT_EQ(line.host.Lights().back(), 0);
  EXPECT_EQ(line.host.app.connected.load(), 0);
  const std::vector<std::string> shown = line.host.Conversation();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.end() - std::find(shown.begin(), shown.end(),
                                    "Established connection to 127.0.0.1\n"),
            3)
      << "announced, then the two lines of the failure";
  // Its reports in the order they happened, from its accept on.
  std::vector<std::string> steps;
  for (const std::string& report : line.host.Reports()) {
    for (const char* step : {"Established SPPC connection", "CSCR auth required",
                             "CSCR auth failed bad client pcert", "SPPC auth failed"}) {
      if (report.find(step) != std::string::npos) steps.push_back(step);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Established SPPC connection", "CSCR auth required",
                                             "CSCR auth failed bad client pcert",
                                             "SPPC auth failed"}));
  EXPECT_EQ(line.host.ConversationCount("let go before they proved the key"), 0u);

  // The right key gets in afterwards.
  line.client.app.SetShared(line.client.app.sessionKey, kTestKey);
  EXPECT_TRUE(line.Open());
}

TEST(ChatRefusalTest, AFailedClientLeavesTheLightOfALiveSessionAlone) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  ChatSide carol("carol");
  carol.app.SetShared(carol.app.sessionKey, kOtherKey);

  EXPECT_EQ(line.Connect(carol), -1);
  EXPECT_TRUE(line.host.WaitForReport("SPPC auth failed"));
  // The busy answer to carol's next try comes after the server has dealt with the failure.
  carol.app.SetShared(carol.app.sessionKey, kTestKey);
  EXPECT_EQ(line.Connect(carol), -1);
  EXPECT_TRUE(line.host.WaitForConversation("Session in progress carol connection refused\n"));

  EXPECT_EQ(line.host.ConversationCount("The chat session was not started"), 1u);
  const std::vector<int> lights = line.host.Lights();
  ASSERT_FALSE(lights.empty());
  EXPECT_NE(lights.back(), 0) << "bob's session is live: its light stays on";
  EXPECT_TRUE(line.host.SessionRunning());
  EXPECT_EQ(SendChatText(line.client.app, 0, vqString("still here")), ChatSendResult::kSent);
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nstill here\n\n"));
}

// After the first caller that fails before proving the key has been told in full, the callers that
// fail within the interval are only counted, and told together in one line when it is over.
TEST(ChatRefusalTest, CallersFailingTheKeyWithinTheIntervalAfterTheFirstAreToldInOneLine) {
  ChatLine line;
  line.host.app.waits.unprovenReportIntervalMs = 3000;
  ASSERT_TRUE(line.Host());
  line.client.app.SetShared(line.client.app.sessionKey, kOtherKey);
  EXPECT_EQ(line.Connect(), -1);
  ASSERT_TRUE(line.host.WaitForConversation("The chat session was not started\n"));

  // A caller that hangs up at once and one whose first frame is not the start frame.
  const Bytes junk(20, 0x5A);
  for (bool sends : {false, true}) {
    int handle = line.ConnectRaw();
    ASSERT_GE(handle, 0);
    vqSocket writer;
    if (sends) (void)writer.Send(handle, junk.data(), junk.size());
    vqSocket::CloseHandleRef(handle);
  }
  EXPECT_TRUE(line.host.WaitForConversation(
      "2 callers were let go before they proved the key: 127.0.0.1 (2)\n"));
  // The same line in the status window (told right after the conversation's).
  EXPECT_TRUE(line.host.WaitForReport("2 callers were let go before they proved the key"));
  EXPECT_EQ(line.host.ReportCount("let go before they proved the key"), 1u);
  EXPECT_EQ(line.host.ReportCount("SPPC auth failed"), 1u);
  EXPECT_EQ(line.host.ConversationCount("Established connection to"), 1u);
  EXPECT_EQ(line.host.ConversationCount("The chat session was not started"), 1u);

  // The right key gets in afterwards.
  line.client.app.SetShared(line.client.app.sessionKey, kTestKey);
  EXPECT_TRUE(line.Open());
}

// A caller that fails after the authentication decides the light together with the session: it
// cannot turn the light off after another partner's session has turned it on. Its light call is
// held until bob's session has turned the light on (or a while has passed).
TEST(ChatRefusalTest, AFailingCallerCannotTurnOffTheLightOfASessionThatStartsMeanwhile) {
  // Before the line: the hook uses them until the line's sides are gone.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool on = false;
  ChatLine line;
  line.host.windows.SetCallHook([&](const RecordingWindows::Call& call) {
    if (call.kind != Kind::kConnection) return;
    std::unique_lock<std::mutex> hold(lock);
    if (call.a != 0) {
      on = true;
      changed.notify_all();
      return;
    }
    held = true;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(2), [&] { return on; });
  });
  ASSERT_TRUE(line.Host());
  std::thread mallory([&] {
    ScriptedClient client(line);
    if (!client.peer.Connect(CscrScript()).completed) return;
    (void)client.peer.SendFrame(kControlFrameKind, SealedHeader(Header("mallory", 'D')));
    RefFrame frame;
    Bytes payload;
    (void)client.peer.ReceiveFrame(&frame, &payload);
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(30), [&] { return held; }));
  }
  EXPECT_TRUE(line.Open());
  mallory.join();
  EXPECT_TRUE(line.host.WaitForConversation("The chat session was not started\n"));
  // The host turns the light on right after its welcome, which bob may have read already.
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<int> lights = line.host.Lights();
    return !lights.empty() && lights.back() == 1;
  })) << "bob's session is live: its light stays on";
  EXPECT_TRUE(line.host.SessionRunning());
}

// A client that passes the authentication and then sends something else than a good request.
TEST(ChatRefusalTest, TheHostRefusesABadRequestAndServesTheNextClient) {
  struct Case {
    const char* what;
    Bytes payload;
    std::vector<std::string> reports;  // the host's peer lines, in order
    std::vector<std::string> shown;    // what the host's conversation shows for it
  };
  const std::vector<Case> cases = {
      {"C under another key",
       SealedUnder(Header("mallory", 'C'), kOtherKey),
       {"Bad SPPC encryption key", CipherErrorName(vqCipherError::kWrongPassword)},
       {"Client is using bad encryption key\n", "The chat session was not started\n"}},
      {"C with a changed tag",
       SealedWithBadTag(Header("mallory", 'C')),
       {"Wrong SPPC encryption key", CipherErrorName(vqCipherError::kTagMismatch)},
       {"Client is using wrong encryption key\n", "The chat session was not started\n"}},
      {"D instead of C",
       SealedHeader(Header("mallory", 'D')),
       {"SPPC client has disconnected"},
       {"Error connecting chat client\n", "The chat session was not started\n"}},
      {"S instead of C",
       SealedHeader(Header("mallory", 'S', 5)),
       {"Bad SPPC CN sequence"},
       {"Error connecting chat client\n", "The chat session was not started\n"}},
      {"not a header",
       Bytes(40, 0x5A),
       {"Invalid or bad SPPC CT HDR"},
       {"Error connecting chat client\n", "The chat session was not started\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatLine line;
    ASSERT_TRUE(line.Host());
    {
      ScriptedClient mallory(line);
      ASSERT_TRUE(mallory.peer.Connect(CscrScript()).completed);
      ASSERT_TRUE(mallory.peer.SendFrame(kControlFrameKind, c.payload));
      // The host hangs up without a word.
      RefFrame frame;
      Bytes payload;
      EXPECT_FALSE(mallory.peer.ReceiveFrame(&frame, &payload));
    }
    for (const std::string& report : c.reports) EXPECT_TRUE(line.host.WaitForReport(report));
    for (const std::string& text : c.shown) EXPECT_TRUE(line.host.WaitForConversation(text));
    const bool otherKey = c.shown.front().find("encryption key") != std::string::npos;
    if (otherKey) {
      EXPECT_EQ(line.host.ConversationCount("Error connecting chat client"), 0u);
    }
    EXPECT_EQ(line.host.ConversationCount("Starting chat session"), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !line.host.Lights().empty(); }));
    EXPECT_EQ(line.host.Lights().back(), 0);
    EXPECT_EQ(line.host.app.connected.load(), 0);
    EXPECT_TRUE(line.Open());
  }
}

TEST(ChatRefusalTest, AKeylessClientOfferingThePlainChallengeGetsNoSession) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  {
    ScriptedClient mallory(line);
    CscrScript script;
    script.key = "";
    script.pcertMode = 0;
    EXPECT_FALSE(mallory.peer.Connect(script).completed);
  }
  EXPECT_TRUE(line.host.WaitForReport("SPPC auth failed"));
  EXPECT_TRUE(line.host.WaitForConversation("Error connecting chat client\n"));
  EXPECT_EQ(line.host.ConversationCount("is requesting a chat session"), 0u);
  EXPECT_EQ(line.host.app.connected.load(), 0);
  EXPECT_TRUE(line.Open());
}

// A partner that stops talking, before or after the authentication, is let go when its time to
// get in is up, and another client is served meanwhile.
TEST(ChatRefusalTest, ASilentClientIsDroppedAtItsDeadlineAndTheNextIsServed) {
  for (bool afterAuthentication : {false, true}) {
    SCOPED_TRACE(afterAuthentication ? "silent after the authentication" : "silent at once");
    ChatLine line;
    // Silent at once, the caller has its key-proof time (AppWaits::callerKeyProofMs) and nothing
    // more. Silent after the authentication, its time to get in is up at the authentication
    // time-out, which has to outlast the key derivations of a loaded machine under a sanitizer.
    line.host.app.authTimeout = afterAuthentication ? 10 : 20;
    ASSERT_TRUE(line.Host());
    ScriptedClient silent(line);
    if (afterAuthentication) {
      ASSERT_TRUE(silent.peer.Connect(CscrScript()).completed);
      // Its time is fixed when it is accepted; bob's is the usual, generous one.
      ASSERT_TRUE(line.host.WaitForReport("Established SPPC connection"));
      line.host.app.authTimeout = 20;
    }
    // Bob is let in beside the silent one, which is dropped at its own deadline.
    EXPECT_TRUE(line.Open());
    if (afterAuthentication) {
      EXPECT_TRUE(line.host.WaitForReport("Bad SPPC connection request"));
    } else {
      EXPECT_TRUE(line.host.WaitForReport("Nothing sent by the first frame's deadline"));
      EXPECT_TRUE(line.host.WaitForReport("SPPC auth failed"));
    }
    // The host counts its client once the session it started runs.
    EXPECT_TRUE(WaitUntil([&] { return line.host.app.connectedClients.load() == 1; }));
  }
}

// The program as the client against a scripted host that answers its request in a bad way.
TEST(ChatRefusalTest, TheClientRefusesABadAnswerFromTheHost) {
  struct Case {
    const char* what;
    Bytes answer;
    const char* event;   // the event window's line
    const char* report;  // the client's last report
  };
  const Case cases[] = {
      {"W under another key", SealedUnder(Header("alice", 'W', 100), kOtherKey),
       "Bad encryption key", "Bad SPPC encryption key"},
      {"W with a changed tag", SealedWithBadTag(Header("alice", 'W', 100)),
       "Wrong encryption key", "Wrong SPPC encryption key"},
      {"W without a banner", SealedHeader(Header("alice", 'W', 0)),
       "Error starting chat session", "Error starting SPPC session bad CN sequence"},
      {"C instead of an answer", SealedHeader(Header("alice", 'C')),
       "Error starting chat session", "Error starting SPPC session bad CN sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatSide bob("bob");
    vqSocket listener;
    const int port = OpenLoopbackListener(listener, 5);
    ASSERT_NE(port, 0);
    ChatLine line;  // only its Connect is used
    int result = -99;
    std::thread client([&] { result = line.Connect(bob, port); });
    ASSERT_GE(listener.Accept(), 0);
    int handle = listener.ReleaseAccepted();
    ScriptedPeer alice(handle, 30000);
    RefFrame frame;
    Bytes payload;
    ASSERT_TRUE(alice.Accept(CscrScript()).completed);
    ASSERT_TRUE(alice.ReceiveFrame(&frame, &payload));
    EXPECT_EQ(LetterOf(payload), 'C');
    ASSERT_TRUE(alice.SendFrame(kControlFrameKind, c.answer));
    // The client says goodbye before it hangs up.
    ASSERT_TRUE(alice.ReceiveFrame(&frame, &payload));
    EXPECT_EQ(LetterOf(payload), 'D');
    EXPECT_FALSE(alice.ReceiveFrame(&frame, &payload));
    client.join();
    vqSocket::CloseHandleRef(handle);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(bob.Events(), std::vector<std::string>{c.event});
    EXPECT_TRUE(bob.Reported(c.report));
    EXPECT_EQ(bob.app.connected.load(), 0);
    EXPECT_EQ(bob.Peer().socketHandle.load(), -1);
    EXPECT_EQ(bob.Peer().secondSocketHandle.load(), -1);
  }
}

}  // namespace
