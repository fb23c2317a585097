// Transfers over a live chat line that go wrong at their edges: a partner that fails the closing
// block after a whole file, a receiver whose disk fills in the middle of a file, and a connecting
// side whose file server is not there.
#include <gtest/gtest.h>

#include <thread>

#include "app/app_globals.h"
#include "sessions/control/control_message.h"
#include "sessions/control/cscr.h"
#include "sessions/transfer/transfer_start.h"
#include "support/platform/monotonic_clock.h"
#include "tests/common/full_folder.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_programs.h"
#include "tests/common/wait_until.h"
#include "transfer_line_helper.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

// A partner of the host's file server on 127.0.0.1: connected, authenticated with the session
// key, and asking for the transfer ('C'). The test then plays the sender on Handle().
class FilePartner {
 public:
  explicit FilePartner(int port) : side_("mallory") {
    side_.app.authTimeout = 20;
    PeerSession& peer = side_.app.transferPeer;
    ready_ = socket_.Startup() == 0 && socket_.Open(kSocketKindTcp, port, "127.0.0.1") >= 0 &&
             socket_.Connect() == 0;
    if (!ready_) return;
    peer.socketHandle = socket_.Handle();
    peer.secondSocketHandle = socket_.Handle();
    ready_ = CscrAuthConnect(side_.app, 0, socket_, peer) == 1 &&
             SendControlMessage(side_.app, 0, socket_, peer, "connection", 'C', 0, nullptr, 0) == 1;
  }
  ~FilePartner() { Close(); }
  bool Ready() const { return ready_; }
  int Handle() { return socket_.Handle(); }
  void Close() {
    side_.app.transferPeer.socketHandle = -1;
    side_.app.transferPeer.secondSocketHandle = -1;
    socket_.Close();
  }

 private:
  TransferSide side_;
  vqSocket socket_;
  bool ready_ = false;
};

// The conversation lines of `side` about its transfers' outcome.
std::vector<std::string> TransferLines(const ChatSide& side) {
  std::vector<std::string> lines;
  for (const std::string& line : side.Conversation()) {
    if (line.rfind("File transfer ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class TransferLineFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.Open()); }
  TransferLine t;
};

// A partner that sends a whole file, then cuts the connection in the middle of the closing block
// or sends one whose MAC does not match: the host keeps nothing of the file, an older file of
// that name stays as it was, nothing is opened, and the host never calls the file received but says
// the transfer failed.
TEST_F(TransferLineFaultTest, ClosingBlockCutOrWrongKeepsNothing) {
  RecordingPrograms programs;
  programs.AddDesktopViewer();
  programs.Add("xdg-open");
  AppGlobals& host = t.host.app;
  host.autoLaunch = 1;
  const std::string older = t.Downloads(t.host) + "/late.bin";
  WriteBytes(older, Pattern(40, 6));
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut in the middle of the closing block" : "closing block with a wrong MAC");
    const size_t failedBefore = t.host.ConversationCount("File transfer failed");
    host.transferState = 0;
    ASSERT_EQ(StartSppftServer(host, t.host.Objects(), 0, 0), 1);
    FilePartner partner(t.line.port + 1);
    ASSERT_TRUE(partner.Ready());
    RawEnd raw(partner.Handle());
    RefSender sender(raw);
    ASSERT_TRUE(sender.SendCert());
    ASSERT_EQ(sender.SendHeader(RefSender::Header("late.bin", 5000)), "Transfer OK");
    ASSERT_TRUE(sender.SendData(Pattern(5000, 7)));
    ASSERT_TRUE(raw.SendStatus(kRefLastFileSlot));
    // The file itself arrived whole, into its temporary file beside the older one.
    ASSERT_TRUE(WaitUntil([&] {
      for (const std::string& name : NamesIn(t.Downloads(t.host))) {
        if (name.rfind("late.bin.~", 0) == 0 &&
            ReadBytes(t.Downloads(t.host) + "/" + name) == Pattern(5000, 7)) {
          return true;
        }
      }
      return false;
    }));
    if (cut) {
      const Bytes sealed = RefSealBlock(RefEcert(sender.Cipher().Mac()));
      Bytes half = RefHeader(static_cast<uint32_t>(sealed.size()), kRefDataKind);
      half.insert(half.end(), sealed.begin(), sealed.begin() + sealed.size() / 2);
      ASSERT_TRUE(raw.Send(half));
      partner.Close();
    } else {
      ASSERT_TRUE(sender.SendEcert(true));
    }
    ASSERT_TRUE(WaitUntil([&] {
      return t.host.ConversationCount("File transfer failed") == failedBefore + 1;
    }));
    ASSERT_TRUE(t.WaitForIdle());
    EXPECT_EQ(NamesIn(t.Downloads(t.host)), std::vector<std::string>{"late.bin"});
    EXPECT_EQ(ReadBytes(older), Pattern(40, 6));
  }
  EXPECT_TRUE(t.host.WaitForReport("Cannot complete file transfer bad SPPFT MAC"));
  // Never called received, in the conversation or the log, nor opened.
  EXPECT_EQ(t.host.ConversationCount("File transfer successful"), 0u);
  EXPECT_EQ(t.host.ReportCount("File download successful"), 0u);
  EXPECT_TRUE(programs.Runs().empty());
  EXPECT_TRUE(t.host.SessionRunning());
}

// The receiver's disk fills in the middle of the second file, while the sender has many chunks
// of it on the way. The receiver tells "Out of disk space" with the file's name and keeps the
// first file, which the closing block proves; the sender shows the one failure the receiver
// reported for the file (a chunk status carries no reason) and no failure of the connection
// after it.
TEST_F(TransferLineFaultTest, ADiskThatFillsMidDownloadIsToldOnceByItsReason) {
  const std::string first = t.MakeFile(t.host, "first.bin", Pattern(5000, 1));
  const std::string big = t.MakeFile(t.host, "big.bin", Pattern(400000, 2));
  const std::string downloads = t.Downloads(t.client);
  {
    FullFolder full(downloads, 5000 + 100000);
    ASSERT_TRUE(t.Send(t.host, {first, big}));
    ASSERT_TRUE(t.WaitForIdle());
    EXPECT_GT(FullFolder::Refused(), 0);
  }
  // The receiver: the reason and the file's name, the first file kept.
  EXPECT_TRUE(t.client.WaitForReport("Error downloading " + downloads + "/big.bin"));
  EXPECT_EQ(t.client.ReportCount("Out of disk space"), 1u);
  EXPECT_EQ(t.client.ReportCount("write error"), 0u);
  EXPECT_EQ(TransferLines(t.client),
            (std::vector<std::string>{"File transfer failed\n" + downloads + "/big.bin\n",
                                      "File transfer successful\n"}));
  EXPECT_EQ(NamesIn(downloads), std::vector<std::string>{"first.bin"});
  EXPECT_EQ(ReadBytes(downloads + "/first.bin"), Pattern(5000, 1));
  // The sender: the receiver's failure report for big.bin, and nothing of the connection after
  // it.
  EXPECT_EQ(t.host.ReportCount("Upload failed remote host reported error"), 1u);
  EXPECT_EQ(t.host.ReportCount("File transfer failed due to remote host error"), 1u);
  for (const char* cascade : {"Error sending", "Socket exception", "Transmit error",
                              "Cannot complete file transfer", "Error receiving"}) {
    EXPECT_EQ(t.host.ReportCount(cascade), 0u) << cascade;
  }
  EXPECT_EQ(TransferLines(t.host),
            (std::vector<std::string>{"File transfer successful\n" + first + "\n",
                                      "File transfer failed\n" + big + "\n"}));
  // Space is back: the line still carries files.
  ASSERT_TRUE(t.Send(t.host, {big}));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_EQ(ReadBytes(downloads + "/big.bin"), Pattern(400000, 2));
  EXPECT_TRUE(t.host.SessionRunning());
  EXPECT_TRUE(t.client.SessionRunning());
}

// The connecting side tries again while nothing listens on the file port: it reaches a server
// that starts listening late, and gives up with a failure once its limit has passed.
TEST_F(TransferLineFaultTest, ConnectingSideRetriesThenGivesUpAfterItsLimit) {
  // A port that is bound but not listening refuses every connection.
  vqSocket held;
  ASSERT_EQ(held.Startup(), 0);
  ASSERT_GE(held.Open(kSocketKindTcp, 0, "127.0.0.1"), 0);
  ASSERT_EQ(held.Bind(), 0);
  const int port = LocalPort(held.Handle());
  ASSERT_GT(port, 1);
  AppGlobals& app = t.client.app;
  app.SetShared(app.serverAddress, "127.0.0.1");
  app.chatPort = port - 1;
  app.waits.transferConnectRetryMs = 20;

  // Giving up: nothing ever listens.
  app.waits.transferConnectLimitMs = 300;
  vqSocket socket;
  const int64_t start = MonotonicClockMs();
  EXPECT_EQ(ConnectSppftServer(app, 0, socket), 0);
  EXPECT_GE(MonotonicClockMs() - start, 300);
  EXPECT_TRUE(t.client.WaitForReport("Cannot connect to SPPFT file server"));
  EXPECT_TRUE(t.client.WaitForConversation("File transfer failed\n"));
  EXPECT_LT(socket.Handle(), 0);

  // A server that listens only after the first attempts is still reached; it never
  // authenticates, so the exchange then fails on its time-out instead.
  app.waits.transferConnectLimitMs = 60000;
  app.authTimeout = 1;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(held.Listen(1), 0);
  });
  EXPECT_EQ(ConnectSppftServer(app, 0, socket), 0);
  late.join();
  EXPECT_TRUE(t.client.WaitForReport("SPPFT auth failed"));
  held.Close();
}

}  // namespace
