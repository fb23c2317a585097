// The statistics dialog's text, built from fixed snapshots (no display; local time fixed to UTC).
#include "dialogs/stats_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"

namespace {

constexpr int64_t kStart = 1780696148;  // Fri Jun  5 21:49:08 2026 UTC
const char kStartLine[] = "Fri Jun  5 21:49:08 2026\n";
// The session part of each state built on Idle() alone, so the transfer cases begin with it and
// add only their own text.
const char kIdle[] =
    "You are not hosting any chat sessions\nYou are not connected to any chat services\n";

// The texts hold local times, so the zone must be fixed for the expected strings to match on any
// machine. tzset() makes the C library take up the changed TZ, both on setting and on removing it.
class StatsTextTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

StatsSnapshot Idle() {
  StatsSnapshot s;
  s.allowUploads = 1;
  s.haveTransfer = true;
  // 100 seconds after kStart, which gives a running transfer its elapsed time: 150,000 bytes are
  // 1,500 a second, times 8 is 12,000 bits, shown as 12KBPS.
  s.now = kStart + 100;
  return s;
}

// Also the base for the two client cases, which clear hosting and replace the server text.
StatsSnapshot Hosting(int connected, int clients) {
  StatsSnapshot s = Idle();
  s.hosting = 1;
  s.connected = connected;
  s.connectedClients = clients;
  s.chatPort = 4001;
  s.sessionKey = "secret key";
  // A host lists its addresses one per line, each with its own line end. The chat client case sets
  // a bare name instead, as there the text stands after "Server: ".
  s.sessionServerText = "192.168.1.5\n10.0.0.2\n";
  // Filled even when nobody is connected; the case without a client expects no start line all the
  // same.
  s.sessionStartText = "Fri Jun  5 21:00:00 2026";
  return s;
}

// A transfer record as the threads fill it.
StatsSnapshot Transfer(int active, int sending, int64_t end, uint64_t sent, uint64_t received) {
  StatsSnapshot s = Idle();
  s.transferActive = active;
  // The trailing blank is part of the name and is expected again in each "File:" line.
  s.transfer.fileName = "report.pdf ";
  s.transfer.fileSize = 1234567;
  s.transfer.sending = sending;
  // -1 means that the direction is not known yet and applies to both fields; otherwise receiving
  // is the opposite of sending.
  s.transfer.receiving = sending == -1 ? -1 : !sending;
  s.transfer.startTime = kStart;
  s.transfer.endTime = end;
  // An end time of 0 stands for a transfer that has not finished, so it cannot have succeeded. The
  // closing-block case overrides this to get a failed record that has an end time.
  s.transfer.succeeded = end > 0;
  s.transfer.bytesSent = sent;
  s.transfer.bytesReceived = received;
  return s;
}

// Joins both parts in the order session, then transfer, so one expected string also covers the
// blank lines between them.
std::string Text(const StatsSnapshot& s) {
  return std::string(SessionStatsText(s).c_str()) + TransferStatsText(s).c_str();
}

// The name is printed when a case fails, which tells apart the many cases checked by the one
// comparison.
struct Case {
  const char* name;
  std::function<StatsSnapshot()> make;
  std::string expected;
};

// A running transfer lists first the bytes of its own direction, sent for an upload and received
// for a download, and takes its rate from them. A finished one lists the received bytes before the
// sent ones, whichever way it went.
TEST_F(StatsTextTest, WholeTextForEachState) {
  const std::vector<Case> cases = {
      {"idle", [] { return Idle(); }, kIdle},
      {"idle, uploads off",
       [] {
         StatsSnapshot s = Idle();
         // Sharing turned off adds a line of its own, even with no transfer to report.
         s.allowUploads = 0;
         return s;
       },
       std::string(kIdle) + "\nFile sharing has been disabled on this host\n"},
      {"hosting, no client", [] { return Hosting(0, 0); },
       "You are configured as chat server\n192.168.1.5\n10.0.0.2\nPort Number: 4001\n"
       "Encryption Key: secret key\n\nNo chat clients are connected\n"},
      {"hosting, one client", [] { return Hosting(1, 1); },
       "You are configured as chat server\n192.168.1.5\n10.0.0.2\nPort Number: 4001\n"
       "Encryption Key: secret key\n\n1 chat client is connected\n"
       "Chat session started at: Fri Jun  5 21:00:00 2026\n"},
      {"hosting, three clients", [] { return Hosting(1, 3); },
       "You are configured as chat server\n192.168.1.5\n10.0.0.2\nPort Number: 4001\n"
       "Encryption Key: secret key\n\n3 chat clients are connected\n"
       "Chat session started at: Fri Jun  5 21:00:00 2026\n"},
      {"chat client",
       [] {
         // No client count is shown on the client side, so 0 is passed; the port, the key and the
         // start time stay those of Hosting().
         StatsSnapshot s = Hosting(1, 0);
         s.hosting = 0;
         s.sessionServerText = "chat.example.org";
         return s;
       },
       "You are not hosting any chat sessions\nYou are configured as a chat client\n\n"
       "You are connected to a chat server\nServer: chat.example.org\nPort Number: 4001\n"
       "Encryption Key: secret key\n\nChat session started at: Fri Jun  5 21:00:00 2026\n"},
      {"chatroom client",
       [] {
         StatsSnapshot s = Hosting(1, 0);
         s.hosting = 0;
         // In this mode the room's own server and port replace the session's, so 5151 appears and
         // not 4001. The key line is left out although the snapshot still holds a key.
         s.chatRoomMode = 1;
         s.roomServer = "room.example.org";
         s.roomPort = 5151;
         return s;
       },
       "You are not hosting any chat sessions\nYou are configured as a chatroom client\n\n"
       "You are connected to a chatroom server\nServer: room.example.org\nPort Number: 5151\n\n"
       "Chatroom session started at: Fri Jun  5 21:00:00 2026\n"},
      {"transfer before its first statistics", [] { return Transfer(1, -1, 0, 0, 0); },
       std::string(kIdle) +
           "\nThis host is currently transferring a file\n"
           "Waiting for real time file transfer statistics\n"},
      {"upload running (rate of the bytes sent)",
       [] { return Transfer(1, 1, 0, 150000, 77); },
       std::string(kIdle) + "\nYou are currently uploading a file\nStart time: " + kStartLine +
           "Transfer rate: 12KBPS\nTotal bytes sent: 150,000\nTotal bytes recv: 77\n"
           "File: report.pdf \nUpload progress: 150,000 of 1,234,567 uploaded\n"},
      {"download running (rate of the bytes received)",
       [] { return Transfer(1, 0, 0, 66, 150000); },
       std::string(kIdle) + "\nYou are currently downloading a file\nStart time: " + kStartLine +
           "Transfer rate: 12KBPS\nTotal bytes recv: 150,000\nTotal bytes sent: 66\n"
           "File: report.pdf \nDownload progress: 150,000 of 1,234,567 downloaded\n"},
      {"started this second",
       [] {
         StatsSnapshot s = Transfer(1, 1, 0, 1000, 0);
         // No time has passed, so there is nothing to divide by; the rate line shows 100% instead.
         s.now = kStart;
         return s;
       },
       std::string(kIdle) + "\nYou are currently uploading a file\nStart time: " + kStartLine +
           "Transfer rate: 100%\nTotal bytes sent: 1,000\nTotal bytes recv: 0\n"
           "File: report.pdf \nUpload progress: 1,000 of 1,234,567 uploaded\n"},
      {"clock set back",
       [] {
         StatsSnapshot s = Transfer(1, 0, 0, 0, 1000);
         // An hour before the start gives -3600 elapsed seconds, which must be handled like 0 and
         // not yield a huge or negative rate.
         s.now = kStart - 3600;
         return s;
       },
       std::string(kIdle) + "\nYou are currently downloading a file\nStart time: " + kStartLine +
           "Transfer rate: 100%\nTotal bytes recv: 1,000\nTotal bytes sent: 0\n"
           "File: report.pdf \nDownload progress: 1,000 of 1,234,567 downloaded\n"},
      {"previous failed", [] { return Transfer(0, 0, 0, 10, 5000); },
       std::string(kIdle) + "\nYour previous file transfer failed\nStart time: " + kStartLine +
           "Total bytes recv: 5,000\nTotal bytes sent: 10\nFile: report.pdf \n"
           "Size: 1,234,567\n"},
      {"previous failed at its closing block (a bad MAC, a file not saved, a refused file)",
       [] {
         StatsSnapshot s = Transfer(0, 0, kStart + 10, 40, 1234600);
         // With an end time present, this flag alone makes it a failure: neither the completion
         // time nor a rate is shown.
         s.transfer.succeeded = false;
         return s;
       },
       std::string(kIdle) + "\nYour previous file transfer failed\nStart time: " + kStartLine +
           "Total bytes recv: 1,234,600\nTotal bytes sent: 40\nFile: report.pdf \n"
           "Size: 1,234,567\n"},
      {"previous failed, a name that is not UTF-8",
       [] {
         StatsSnapshot s = Transfer(0, 0, 0, 10, 5000);
         // The single byte E9 is not valid UTF-8. The expected text has EF BF BD in its place, the
         // encoding of the replacement character U+FFFD, and leaves the rest of the path alone.
         s.transfer.fileName = "/d/caf\xE9.pdf ";
         return s;
       },
       std::string(kIdle) + "\nYour previous file transfer failed\nStart time: " + kStartLine +
           "Total bytes recv: 5,000\nTotal bytes sent: 10\nFile: /d/caf\xEF\xBF\xBD.pdf \n"
           "Size: 1,234,567\n"},
      {"previous successful (rate of the whole size)",
       [] { return Transfer(0, 1, kStart + 10, 1234600, 40); },
       std::string(kIdle) + "\nYour previous file transfer was successful\nStart time: " +
           kStartLine + "Completion: Fri Jun  5 21:49:18 2026\n" +
           "Transfer rate: 987.65KBPS\nTotal bytes recv: 40\nTotal bytes sent: 1,234,600\n"
           "File: report.pdf \nSize: 1,234,567\n"},
      {"negative end time", [] { return Transfer(0, 1, -5, 1, 1); }, kIdle},
      {"no transfer since start-up",
       [] {
         StatsSnapshot s = Transfer(0, 1, 0, 0, 0);
         // A start time of 0 marks a record never used, so it gives no text, not even that of a
         // failed transfer.
         s.transfer.startTime = 0;
         return s;
       },
       kIdle},
      {"record not had (its lock gave up)",
       [] {
         StatsSnapshot s = Transfer(1, 1, 0, 1000, 0);
         // The record describes a running upload, yet none of it may be shown once the snapshot
         // says that it was not copied.
         s.haveTransfer = false;
         return s;
       },
       kIdle},
  };
  // For the successful case the rate comes from the file size: 1,234,567 bytes over 10 seconds are
  // 123,456 a second, times 8 is 987,648, shown as 987.65KBPS. The 1,234,600 bytes sent would give
  // 987.68 instead.
  for (const Case& c : cases) EXPECT_EQ(Text(c.make()), c.expected) << c.name;
}

// The bytes are divided by the seconds in whole numbers before the factor 8 is applied: 1 byte in
// 2 seconds gives 0 and so 0BPS, where multiplying first would give 4. Units go up in steps of
// 1000, and a time of 0 or less gives 100%.
TEST_F(StatsTextTest, RateLineForms) {
  const struct {
    uint64_t bytes;
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {1500, 1, "Transfer rate: 12KBPS\n"},
      {100, 1, "Transfer rate: 800BPS\n"},
      {1, 2, "Transfer rate: 0BPS\n"},
      {1000000000, 1, "Transfer rate: 8GBPS\n"},
      {5, 0, "Transfer rate: 100%\n"},
      {5, -10, "Transfer rate: 100%\n"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(TransferRateLine(c.bytes, c.seconds).c_str(), c.expected) << c.bytes;
}

TEST_F(StatsTextTest, ManipulatorsSetTheNumberForm) {
  vqString s;
  // A mode holds for the numbers streamed after it until another one replaces it: 1500 comes out
  // as 1.5K and not as 1,500.
  s << vqGroupedMode << 1234567ULL << " " << vqShortCountMode << 1500ULL;
  EXPECT_STREQ(s.c_str(), "1,234,567 1.5K");
}

// The snapshot of a fresh program: no session objects, so no transfer record to copy.
TEST_F(StatsTextTest, SnapshotWithoutSessionObjectsLeavesTheTransferOut) {
  // Neither session objects nor defaults are set up, so the snapshot has to cope with a program
  // that has only just started.
  AppGlobals app;
  app.allowUploads = 1;
  app.hosting = 1;
  app.chatPort = 4100;
  app.SetShared(app.sessionKey, "k1");
  const StatsSnapshot s = TakeStatsSnapshot(app);
  EXPECT_EQ(s.hosting, 1);
  EXPECT_EQ(s.chatPort, 4100);
  EXPECT_STREQ(s.sessionKey.c_str(), "k1");
  // The settings are copied even so; only the transfer is marked as missing, and its text is then
  // empty.
  EXPECT_FALSE(s.haveTransfer);
  EXPECT_STREQ(TransferStatsText(s).c_str(), "");
}

}  // namespace
