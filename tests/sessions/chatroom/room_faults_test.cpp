// Servers that depart from the log-on at one step, and a port where nobody listens: each log-on
// ends with -1 and its reports and Event Window lines, and leaves nothing behind (its connection
// closed, which the server sees, the chat peer's handles -1, no session flags, no receive thread).
#include <gtest/gtest.h>

#include <functional>

#include "room_client_helper.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/loopback_helper.h"

namespace {

// Serves both as an expected report and as the exact Event Window line.
constexpr char kConnectError[] = "Error connecting to 127.0.0.1";

// One departure from a good log-on: `server` bends the server's settings, `client` changes the
// client after it is built, and either may be null when the user or password alone causes the
// failure.
struct FaultCase {
  const char* name;
  std::function<void(RoomServerSettings&)> server;
  const char* user;
  const char* password;
  std::vector<std::string> reports;  // each contained in some report, in this order
  std::vector<std::string> events;   // the Event Window's lines, exactly
  std::function<void(RoomClient&)> client = nullptr;
};

// True when each part is found in a report after the one that held the part before it.
bool ReportedInOrder(const std::vector<std::string>& reports,
                     const std::vector<std::string>& parts) {
  // The position carries over from one part to the next and never moves back, so a part that
  // occurs only in an earlier report does not count. With reports A, B, C, the parts A, C pass and
  // the parts C, A fail.
  size_t at = 0;
  for (const std::string& part : parts) {
    while (at < reports.size() && reports[at].find(part) == std::string::npos) ++at;
    // Running off the end means this part was not found from the current position on. An empty
    // list of parts never gets here and passes.
    if (at == reports.size()) return false;
  }
  return true;
}

TEST(RoomFaults, EachFaultEndsTheLogOnAndLeavesNothing) {
  // The cases are grouped by how they fail: a malformed banner, an unsupported mode, a refused
  // account, a wrong key, then a bad UP record and connections cut mid-frame. In this table the
  // refused accounts put a line in the Event Window, while the other cases expect none there.
  const std::vector<FaultCase> cases = {
      {"banner of 1499 bytes", [](RoomServerSettings& s) { s.bannerLength = 1499; }, "alice",
       kRoomPassword, {"Reading SPPCR warning banner"}, {}},
      {"banner without NUL", [](RoomServerSettings& s) { s.bannerWithoutNul = true; }, "alice",
       kRoomPassword, {"SPPCR banner received", "SPPCR banner is corrupt"}, {}},
      {"auth mode 2", [](RoomServerSettings& s) { s.authMode = 2; }, "alice", kRoomPassword,
       {"Auth mode not supported by this client"}, {}},
      {"unknown user", nullptr, "mallory", kRoomPassword,
       {"Client auth failed bad username or password", kConnectError}, {kConnectError}},
      {"account disabled", nullptr, "dora", kRoomPassword,
       {"Client auth failed user account disabled", kConnectError}, {kConnectError}},
      {"account unavailable", nullptr, "ursula", kRoomPassword,
       {"Client auth failed user account unavailable", kConnectError}, {kConnectError}},
      {"account closed", nullptr, "lena", kRoomPassword,
       {"Client auth failed server closed connection", kConnectError}, {kConnectError}},
      {"wrong password", nullptr, "alice", "not the password",
       {"Server unable to accept user password", kConnectError}, {kConnectError}},
      {"session key other than the password", nullptr, "alice", kRoomPassword,
       {"Client auth successful", "SPPCR encryption key"}, {},
       [](RoomClient& c) { c.app.SetShared(c.app.sessionKey, "another session key"); }},
      {"L in place of the UP record", [](RoomServerSettings& s) { s.upClosed = true; }, "alice",
       kRoomPassword, {"Reading SPPCR UP", "Server closed connection"}, {}},
      {"UP record of 1782 bytes", [](RoomServerSettings& s) { s.upLength = 1782; }, "alice",
       kRoomPassword, {"Error receiving SPPCR UP"}, {}},
      {"UP record of 4 bytes", [](RoomServerSettings& s) { s.upLength = 4; }, "alice", kRoomPassword,
       {"Error receiving SPPCR UP"}, {}},
      {"UP record with a bad signature", [](RoomServerSettings& s) { s.upBadSignature = true; },
       "alice", kRoomPassword, {"Received bad SPPCR UP"}, {}},
      {"closed mid-banner",
       [](RoomServerSettings& s) {
         // Both fields are needed: faultStep picks the step and fault picks what happens at it.
         // Here the connection ends inside the banner's frame.
         s.faultStep = RoomStep::kBanner;
         s.fault = RoomFault::kCloseMidFrame;
       },
       "alice", kRoomPassword, {"Error receiving SPPCR banner"}, {}},
      {"closed mid-welcome",
       [](RoomServerSettings& s) {
         // The same cut one step later, so the banner has been read before the welcome breaks off.
         s.faultStep = RoomStep::kWelcome;
         s.fault = RoomFault::kCloseMidFrame;
       },
       "alice", kRoomPassword, {"Error receiving SPPCR WM block", "Error receiving SPPCR WM"}, {}},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings, server and client are new for each case, so no fault carries over into the next.
    // The client is declared after the server and is therefore destroyed first.
    RoomServerSettings settings;
    if (c.server) c.server(settings);
    ChatroomServer server(settings);
    // The same accounts exist in every case. "mallory" is missing on purpose, which makes the
    // unknown user, and the letter given to the other three selects the refusal they get.
    server.AddAccount("alice", kRoomPassword);
    server.AddAccount("dora", kRoomPassword, 'd');
    server.AddAccount("ursula", kRoomPassword, 'u');
    server.AddAccount("lena", kRoomPassword, 'L');
    ASSERT_TRUE(server.Start());
    RoomClient client(c.user, c.password, server.Port());
    // Has to run between construction and log-on. In the session key case the constructor has
    // already sealed the right password in roomPassword, so replacing sessionKey alone lets the
    // authentication succeed and makes the key step fail.
    if (c.client) c.client(client);

    // A run that did not start or end would give -99, so -1 also shows that the thread ran to its
    // end.
    EXPECT_EQ(client.LogOn(), -1);
    EXPECT_TRUE(ReportedInOrder(client.Reports(), c.reports))
        << ::testing::PrintToString(client.Reports());
    // Compared as a whole list, so an extra line fails as well, including in the cases that expect
    // none.
    EXPECT_EQ(client.EventTexts(), c.events);
    // Only the two reports together are ruled out: the session key case does report a successful
    // authentication, but must not go on to a started session.
    EXPECT_FALSE(client.Reported("Client auth successful") &&
                 client.Reported("SPPCR session started"));
    EXPECT_TRUE(client.LeftNothing());
    // The client's own view was checked above; this is the server's side of the same closing.
    EXPECT_TRUE(server.WaitForNoConnection());
    EXPECT_TRUE(server.Members().empty());
  }
}

// Nobody listens on the port: the user is told the server is not online.
TEST(RoomFaults, ServerNotOnline) {
  // Kept outside the block, because the number is needed after the listener that obtained it is
  // gone.
  int port = 0;
  {
    vqSocket listener;
    port = OpenLoopbackListener(listener, 1);
    // Zero means that no listener was opened, and the test could not go on with such a port.
    ASSERT_NE(port, 0);
  }  // closed: connecting to it is refused
  RoomClient client("alice", kRoomPassword, port);
  EXPECT_EQ(client.LogOn(), -1);
  EXPECT_EQ(client.EventTexts(), (std::vector<std::string>{"Could not connect to the chatroom",
                                                           "The chatroom server is not online"}));
  EXPECT_TRUE(ReportedInOrder(client.Reports(),
                              {"Starting SPPCR client session", "Connecting to 127.0.0.1",
                               kConnectError, "SPPCR server is not online"}));
  EXPECT_TRUE(client.LeftNothing());
}

}  // namespace
