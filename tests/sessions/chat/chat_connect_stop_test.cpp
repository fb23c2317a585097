// The ways to a chat line that end before any exchange (a name that does not resolve, nobody
// listening, a port already taken), the stops of a client and a host that are waiting, and a
// server whose accepts keep failing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/cscr_reference.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/wait_until.h"

namespace {

constexpr double kPromptSeconds = 3.0;

// True when the other end of `handle` closes (whatever it sent before is read and dropped).
bool SeesEnd(int handle) {
  vqSocket reader;
  uint8_t buffer[512];
  for (;;) {
    if (reader.Receive(handle, buffer, sizeof buffer, 1, 10, 0) > 0) continue;
    return reader.LastError() == vqSocketError::kDisconnected;
  }
}

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int ClosedPort() {
  vqSocket probe;
  const int port = OpenLoopbackListener(probe, 1);
  probe.Close();
  return port;
}

template <typename Stop>
double Seconds(Stop stop) {
  const auto start = std::chrono::steady_clock::now();
  stop();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ChatConnectTest, AHostNameThatDoesNotResolveIsSaidInTwoLines) {
  ChatLine line;
  EXPECT_EQ(line.Connect(line.client, 2073, "nonexistent.invalid"), -1);
  const std::vector<std::string> lines = {"Could not resolve server's Internet Address",
                                          "No DNS entry exists or hostname is not valid"};
  EXPECT_EQ(line.client.Events(), lines);
  EXPECT_TRUE(line.client.Reported("Connecting to nonexistent.invalid"));
  EXPECT_TRUE(line.client.Reported(lines[0]));
  EXPECT_EQ(line.client.Peer().socketHandle.load(), -1);
  EXPECT_EQ(line.client.Objects().clientThread.Handle(), -1);
}

TEST(ChatConnectTest, NobodyListeningMeansTheServerIsNotOnline) {
  ChatLine line;
  EXPECT_EQ(line.Connect(line.client, ClosedPort()), -1);
  EXPECT_EQ(line.client.Events(), (std::vector<std::string>{"Could not connect to the chat line ",
                                                             "The chat server is not online"}));
  EXPECT_TRUE(line.client.Reported("Error connecting to 127.0.0.1"));
  EXPECT_TRUE(line.client.Reported("SPPC server is not online"));
  EXPECT_EQ(line.client.Objects().clientThread.Handle(), -1);
  EXPECT_EQ(line.client.app.connected.load(), 0);
}

TEST(ChatConnectTest, APortInUseCannotBeHosted) {
  vqSocket other;
  const int port = OpenLoopbackListener(other, 5);
  ASSERT_NE(port, 0);
  ChatSide alice("alice");
  alice.app.waits.bindRetryPauseMs = 7;
  SppcServerThread& server = alice.Objects().serverThread;
  std::vector<int> pauses;
  EXPECT_EQ(server.OpenListenSocket(port, "127.0.0.1",
                                    [&](int ms) {
                                      pauses.push_back(ms);
                                      return true;
                                    }),
            -1);
  // Five attempts with a pause between two of them, none after the last.
  EXPECT_EQ(pauses, std::vector<int>(4, 7));
  EXPECT_TRUE(alice.Reported("Cannot start SPPC server"));
  EXPECT_TRUE(alice.Reported("Error binding socket"));
  const std::vector<RecordingWindows::Call> lights = alice.windows.CallsOf(Kind::kConnection);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].a, 0);
  EXPECT_EQ(lights[0].b, 0);  // the GUI thread's call
  EXPECT_EQ(server.Handle(), -1);

  // A pause that says stop ends the attempts there, with the same refusal.
  pauses.clear();
  EXPECT_EQ(server.OpenListenSocket(port, "127.0.0.1",
                                    [&](int ms) {
                                      pauses.push_back(ms);
                                      return false;
                                    }),
            -1);
  EXPECT_EQ(pauses.size(), 1u);
  EXPECT_EQ(alice.ReportCount("Error binding socket"), 2u);
  EXPECT_EQ(server.Handle(), -1);

  other.Close();
  EXPECT_EQ(server.OpenListenSocket(port, "127.0.0.1"), 0);
}

TEST(ChatStopTest, AClientStoppedDuringTheAuthenticationLeavesNothingOpen) {
  vqSocket host;
  const int port = OpenLoopbackListener(host, 5);
  ASSERT_NE(port, 0);
  ChatLine line;
  ASSERT_TRUE(line.StartConnect(line.client, port));
  ASSERT_GE(host.Accept(), 0);
  // The client's first frame: it now waits for the host's answer.
  ASSERT_EQ(ReadExactly(host.AcceptedHandle(), 20).size(), 20u);

  SessionObjects& objects = line.client.Objects();
  ThreadStopResult stop;
  const double seconds = Seconds([&] {
    stop = StopThreadRun(objects, objects.clientThread, objects.clientThreadRecord, 0);
  });
  EXPECT_EQ(stop.outcome, ThreadStopOutcome::kStopped);
  EXPECT_LT(seconds, kPromptSeconds);
  EXPECT_TRUE(SeesEnd(host.AcceptedHandle()));
  EXPECT_EQ(objects.clientThread.Handle(), -1);
  EXPECT_EQ(line.client.Peer().socketHandle.load(), -1);
  EXPECT_EQ(line.client.Peer().secondSocketHandle.load(), -1);
  EXPECT_EQ(line.client.app.connected.load(), 0);
  EXPECT_TRUE(line.client.Events().empty());
}

// The stop of a host waiting for a partner, and of one in the middle of letting one in.
TEST(ChatStopTest, StoppingTheHostIsPromptAndItsPortCanBeHostedAgain) {
  for (bool duringHandshake : {false, true}) {
    SCOPED_TRACE(duringHandshake ? "during a handshake" : "waiting in accept");
    ChatLine line;
    ASSERT_TRUE(line.Host());
    int partner = -1;
    if (duringHandshake) {
      partner = line.ConnectRaw();
      ASSERT_GE(partner, 0);
      // The start frame; the session certificate that answers it shows the handshake under way.
      RefFrame start;
      start.kind = RefKind('W', 'V');
      const Bytes frame = start.Encode();
      vqSocket socket;
      ASSERT_EQ(socket.Send(partner, frame.data(), frame.size()), static_cast<long>(frame.size()));
      ASSERT_EQ(socket.WaitReadable(partner, 20, 0), 1);
    }
    line.host.app.hosting = 1;
    int stopped = 0;
    const double seconds = Seconds([&] { stopped = StopChatServer(line.host.app, 0); });
    EXPECT_EQ(stopped, 1);
    EXPECT_LT(seconds, kPromptSeconds);
    EXPECT_TRUE(line.host.Reported("SPPC server thread stopped"));
    EXPECT_EQ(line.host.ReportCount("Could not start chat server"), 0u);
    EXPECT_EQ(line.host.app.hosting.load(), 0);
    EXPECT_EQ(line.host.app.connectedClients.load(), 0);
    EXPECT_EQ(line.host.app.connected.load(), 0);
    EXPECT_EQ(line.host.Objects().serverThreadRecord, nullptr);
    EXPECT_EQ(line.host.Objects().serverThread.Handle(), -1);
    if (duringHandshake) {
      EXPECT_TRUE(SeesEnd(partner));
      vqSocket::CloseHandleRef(partner);
    }

    // The same port at once, and a session on it.
    SppcServerThread& server = line.host.Objects().serverThread;
    ASSERT_EQ(server.OpenListenSocket(line.port, "127.0.0.1"), 0);
    ASSERT_EQ(StartThreadRun(line.host.Objects(), server, line.host.Objects().serverThreadRecord),
              kThreadNoError);
    EXPECT_TRUE(line.Open());
  }
}

TEST(ChatStopTest, StoppingAHostThatIsNotRunningOnlyClearsItsFlags) {
  ChatSide alice("alice");
  alice.app.hosting = 1;
  alice.app.connectedClients = 3;
  EXPECT_EQ(StopChatServer(alice.app, 0), 1);
  EXPECT_EQ(alice.app.hosting.load(), 0);
  EXPECT_EQ(alice.app.connectedClients.load(), 0);
  EXPECT_TRUE(alice.Reports().empty());
}

// A live session is the receive thread's: stopping the host leaves it running and connected, so
// the host can still send on it (and a close still asks about it); its end clears the flag.
TEST(ChatStopTest, StoppingTheHostLeavesTheLiveSessionToItsReceiveThread) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  EXPECT_EQ(StopChatServer(line.host.app, 0), 1);
  EXPECT_EQ(line.host.app.connected.load(), 1);
  EXPECT_TRUE(line.host.SessionRunning());
  EXPECT_GE(line.host.Peer().socketHandle.load(), 0);
  EXPECT_EQ(SendChatText(line.client.app, 0, vqString("are you there")), ChatSendResult::kSent);
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nare you there\n\n"));
  EXPECT_EQ(SendChatText(line.host.app, 0, vqString("still here")), ChatSendResult::kSent);
  EXPECT_TRUE(line.client.WaitForConversation("alice Says>\nstill here\n\n"));
  EXPECT_TRUE(line.client.SessionRunning());

  EXPECT_EQ(StopReceiveThread(line.host.app, 0), 1);
  EXPECT_EQ(line.host.app.connected.load(), 0);
  EXPECT_TRUE(line.client.WaitForSessionEnd());
}

TEST(ChatServerTest, FiveFailedAcceptsInARowEndTheServer) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  // A listener that is shut down fails every accept at once.
  line.host.Objects().serverThread.Shutdown();
  EXPECT_EQ(line.WaitForServerEnd(), -1);
  EXPECT_TRUE(line.host.WaitForConversation("Could not start chat server\n"));
  EXPECT_TRUE(line.host.Reported("Accept error staring SPPC server"));
  EXPECT_EQ(line.host.app.connectedClients.load(), 0);
  EXPECT_EQ(line.host.Objects().serverThread.Handle(), -1);
}

}  // namespace
