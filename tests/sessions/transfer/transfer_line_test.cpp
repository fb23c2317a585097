// File transfers over a live chat line between a host and a client in one process: the request
// and its answer on the chat link, the file server on the next port, both directions, refusals,
// stops, auto-launch, and a file server that admits only its chat partner.
#include <gtest/gtest.h>

#include <thread>

#include "app/app_globals.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/control_message.h"
#include "sessions/control/cscr.h"
#include "sessions/control/thread_runs.h"
#include "sessions/transfer/transfer_start.h"
#include "sessions/transfer/transfer_status.h"
#include "tests/common/recording_programs.h"
#include "tests/common/wait_until.h"
#include "transfer_line_helper.h"
#include "transfer_side_helper.h"

namespace {

bool SameFile(const std::string& a, const std::string& b) { return ReadBytes(a) == ReadBytes(b); }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool NothingListensOn(int port) {
  vqSocket probe;
  const bool refused = probe.Startup() == 0 && probe.Open(kSocketKindTcp, port, "127.0.0.1") >= 0 &&
                       probe.Connect() != 0;
  probe.Close();
  return refused;
}

class TransferLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.Open()); }
  TransferLine t;
};

// Both directions, a file of each interesting size, and the file port bound again at once.
TEST_F(TransferLineTest, FilesGoBothWaysAndThePortIsTakenAgain) {
  const std::vector<std::string> sent = {t.MakeFile(t.host, "empty.bin", {}),
                                         t.MakeFile(t.host, "odd.bin", Pattern(4097, 2)),
                                         t.MakeFile(t.host, "big.bin", Pattern(1 << 20, 3))};
  ASSERT_TRUE(t.Send(t.host, sent));
  ASSERT_TRUE(WaitUntil([&] { return t.client.ConversationCount("File transfer successful") == 3; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  for (const std::string& path : sent) {
    EXPECT_TRUE(SameFile(path, t.Downloads(t.client) + "/" + BaseName(path))) << path;
  }
  EXPECT_EQ(t.host.ConversationCount("File transfer successful"), 3u);
  EXPECT_EQ(t.host.ConversationCount("File transfer failed"), 0u);
  EXPECT_TRUE(t.client.WaitForReport("sent SPPFT request"));
  EXPECT_TRUE(t.host.WaitForReport("Remote host allowed SPPFT request"));
  SppftStatus status;
  ASSERT_TRUE(CopySppftStatus(t.host.app, 0, &status));
  EXPECT_GT(status.bytesSent, uint64_t{1 << 20});
  ASSERT_TRUE(CopySppftStatus(t.client.app, 0, &status));
  EXPECT_GT(status.bytesReceived, uint64_t{1 << 20});

  // The client sends one back, then the host sends again at once.
  const std::string back = t.MakeFile(t.client, "back.txt", Pattern(1000, 4));
  ASSERT_TRUE(t.Send(t.client, {back}));
  ASSERT_TRUE(WaitUntil([&] { return t.host.ConversationCount("File transfer successful") == 4; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(back, t.Downloads(t.host) + "/back.txt"));

  const std::string again = t.MakeFile(t.host, "again.bin", Pattern(70000, 5));
  ASSERT_TRUE(t.Send(t.host, {again}));
  ASSERT_TRUE(WaitUntil([&] { return t.client.ConversationCount("File transfer successful") == 5; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(again, t.Downloads(t.client) + "/again.bin"));
  for (ChatSide* side : {&t.host, &t.client}) {
    EXPECT_EQ(side->app.transferActive.load(), 0);
    EXPECT_EQ(side->app.transferState.load(), 0);
  }
  EXPECT_TRUE(t.host.SessionRunning());
  EXPECT_TRUE(t.client.SessionRunning());
}

TEST_F(TransferLineTest, RefusalsLeaveNothingOpen) {
  // Uploads not allowed on the client: 'n', and the host never opens its file server.
  t.client.app.allowUploads = 0;
  ASSERT_TRUE(t.Send(t.host, {t.MakeFile(t.host, "a.bin", Pattern(10))}));
  ASSERT_TRUE(t.host.WaitForReport("File transfer refused by the remote host"));
  EXPECT_TRUE(t.client.WaitForConversation("File sharing has been disabled on this host\n"));
  EXPECT_TRUE(t.host.WaitForConversation("Remote host has denied file transfer request\n"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(NothingListensOn(t.line.port + 1));

  // A request while this side transfers: denied with its own words.
  t.client.app.allowUploads = 1;
  t.client.app.transferActive = 1;
  ASSERT_TRUE(t.Send(t.host, {t.MakeFile(t.host, "b.bin", Pattern(10))}));
  EXPECT_TRUE(t.client.WaitForConversation("File transfer denied, currently transferring a file\n"));
  ASSERT_TRUE(t.host.WaitForReport("File transfer refused by the remote host"));
  t.client.app.transferActive = 0;
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(t.Downloads(t.client).empty() || NamesIn(t.Downloads(t.client)).empty());

  // And the line still works afterwards.
  const std::string good = t.MakeFile(t.host, "c.bin", Pattern(5000));
  ASSERT_TRUE(t.Send(t.host, {good}));
  ASSERT_TRUE(WaitUntil([&] { return t.client.ConversationCount("File transfer successful") == 1; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(good, t.Downloads(t.client) + "/c.bin"));
}

// The file server serves only the chat partner's address.
TEST_F(TransferLineTest, FileServerRefusesAnotherAddress) {
  t.host.app.SetShared(t.host.app.peerAddress, "10.1.2.3");
  ASSERT_TRUE(t.Send(t.client, {t.MakeFile(t.client, "x.bin", Pattern(100))}));
  ASSERT_TRUE(t.host.WaitForReport("127.0.0.1 address is not valid"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(NamesIn(t.Downloads(t.host)).empty());
  EXPECT_TRUE(t.host.SessionRunning());
}

// A stop of the sender in the middle of a file: the receiver keeps nothing of it, an older file
// of that name stays as it was, and neither side hangs.
TEST_F(TransferLineTest, SenderStoppedMidFileLeavesNothing) {
  const std::string older = t.Downloads(t.client) + "/big.bin";
  WriteBytes(older, Pattern(33, 9));
  const std::string big = t.MakeFile(t.host, "big.bin", Pattern(64 << 20, 7));
  ASSERT_TRUE(t.Send(t.host, {big}));
  ASSERT_TRUE(WaitUntil([&] {
    SppftStatus status;
    return CopySppftStatus(t.client.app, 0, &status) && status.bytesReceived > 0 &&
           t.client.app.transferPeer.bytesReceived.load() > 100000;
  }, 120000));
  EXPECT_EQ(StopTransferThreads(t.host.app, 1, 0), 1);
  EXPECT_TRUE(t.host.WaitForReport("SPPFT thread stopped during file transfer"));
  ASSERT_TRUE(t.client.WaitForConversation("File transfer failed\n"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_EQ(NamesIn(t.Downloads(t.client)), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(ReadBytes(older), Pattern(33, 9));
  EXPECT_TRUE(t.client.SessionRunning());
}

// The receiver stopped in the middle of a file: the sender fails the file, the receiver keeps
// nothing, and both are ready for the next transfer.
TEST_F(TransferLineTest, ReceiverStoppedMidFileLeavesNothing) {
  const std::string big = t.MakeFile(t.host, "big.bin", Pattern(64 << 20, 8));
  ASSERT_TRUE(t.Send(t.host, {big}));
  ASSERT_TRUE(WaitUntil([&] { return t.client.app.transferPeer.bytesReceived.load() > 100000; },
                        120000));
  EXPECT_EQ(StopTransferThreads(t.client.app, 1, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return t.host.ConversationCount("File transfer failed") == 1; }));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(NamesIn(t.Downloads(t.client)).empty());
  const std::string small = t.MakeFile(t.host, "small.bin", Pattern(2000, 8));
  ASSERT_TRUE(t.Send(t.host, {small}));
  ASSERT_TRUE(WaitUntil([&] { return t.client.ConversationCount("File transfer successful") == 1; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(small, t.Downloads(t.client) + "/small.bin"));
}

// A file server nobody connects to gives the port up after the transfer time-out.
TEST_F(TransferLineTest, FileServerGivesUpWhenNobodyConnects) {
  t.host.app.transferTimeout = 1;
  t.host.app.transferState = 0;
  ASSERT_EQ(StartSppftServer(t.host.app, t.host.Objects(), 0, 0), 1);
  ASSERT_TRUE(t.host.WaitForReport("No SPPFT connection within the time-out"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(NothingListensOn(t.line.port + 1));
}

TEST_F(TransferLineTest, AutoLaunchOpensOneReceivedDocumentOnly) {
  RecordingPrograms programs;
  const std::string viewer = RecordingPrograms::kDesktopViewer;
  programs.AddDesktopViewer();
  programs.Add("xdg-open");
  t.host.app.autoLaunch = 1;
  t.host.app.waits.launchBoundMs = 2000;

  // The desktop's application for the type the file was checked as gets it, no opener that
  // would type it again.
  const std::string words = "just some words\n";
  const std::string one =
      t.MakeFile(t.client, "notes.txt", std::vector<uint8_t>(words.begin(), words.end()));
  ASSERT_TRUE(t.Send(t.client, {one}));
  ASSERT_TRUE(programs.WaitForRuns(viewer, 1));
  ASSERT_TRUE(t.WaitForIdle());
  const std::string saved = t.Downloads(t.host) + "/notes.txt";
  EXPECT_TRUE(t.host.WaitForReport("Launching " + saved));
  ASSERT_EQ(programs.Runs(viewer).size(), 1u);
  EXPECT_EQ(programs.Runs(viewer)[0].args, std::vector<std::string>{saved});

  // Two files: the Browse Files lines, no launch.
  ASSERT_TRUE(t.Send(t.client, {t.MakeFile(t.client, "p.txt", Pattern(10)),
                                t.MakeFile(t.client, "q.txt", Pattern(20))}));
  ASSERT_TRUE(WaitUntil([&] {
    return t.host.ConversationCount("Received multiple files auto launch will be disabled") == 1;
  }));
  ASSERT_TRUE(t.WaitForIdle());

  // Programs are never opened: a launcher by its name, a script by its first bytes.
  const std::string script = "#!/bin/sh\necho hi\n";
  ASSERT_TRUE(t.Send(t.client, {t.MakeFile(t.client, "run.desktop", Pattern(10))}));
  ASSERT_TRUE(t.host.WaitForReport("Not launching "));
  ASSERT_TRUE(t.WaitForIdle());
  ASSERT_TRUE(t.Send(t.client, {t.MakeFile(t.client, "readme.txt",
                                           std::vector<uint8_t>(script.begin(), script.end()))}));
  ASSERT_TRUE(WaitUntil([&] { return t.host.ReportCount("Not launching ") == 2; }));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_EQ(programs.Runs().size(), 1u);
}

// A page saved under a name the desktop cannot type by its suffix, and an office document, are
// not opened: each is told as not launched and stays where it was saved, whole.
TEST_F(TransferLineTest, AutoLaunchLeavesWhatItDoesNotOpenWhereItWasSaved) {
  RecordingPrograms programs;
  programs.AddDesktopViewer();
  programs.Add("xdg-open");
  t.host.app.autoLaunch = 1;
  t.host.app.waits.launchBoundMs = 2000;

  const std::string page = "<html><body><script>document.title = 'ran'</script></body></html>\n";
  const std::string sent = t.MakeFile(t.client, "report.pdf.",
                                      std::vector<uint8_t>(page.begin(), page.end()));
  ASSERT_TRUE(t.Send(t.client, {sent}));
  const std::string saved = t.Downloads(t.host) + "/report.pdf.";
  EXPECT_TRUE(t.host.WaitForReport("Not launching " + saved));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_EQ(t.host.ReportCount("Launching "), 0u);
  EXPECT_TRUE(SameFile(sent, saved));

  const std::string letter = t.MakeFile(t.client, "letter.docx", {'P', 'K', 3, 4, 0x14, 0});
  ASSERT_TRUE(t.Send(t.client, {letter}));
  EXPECT_TRUE(t.host.WaitForReport("Not launching " + t.Downloads(t.host) + "/letter.docx"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(letter, t.Downloads(t.host) + "/letter.docx"));

  // A CSV table would open in a spreadsheet, which runs the formulas in it.
  const std::string formula = "=HYPERLINK(\"http://127.0.0.1/x\",\"open\")\n";
  const std::string table =
      t.MakeFile(t.client, "sums.csv", std::vector<uint8_t>(formula.begin(), formula.end()));
  ASSERT_TRUE(t.Send(t.client, {table}));
  EXPECT_TRUE(t.host.WaitForReport("Not launching " + t.Downloads(t.host) + "/sums.csv"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(table, t.Downloads(t.host) + "/sums.csv"));

  // A name that would read backwards is saved and reported with '_' for its direction character.
  ASSERT_TRUE(t.Send(t.client, {t.MakeFile(t.client, "cv\xE2\x80\xAE" "fdp.exe", Pattern(10))}));
  EXPECT_TRUE(t.host.WaitForReport("Not launching " + t.Downloads(t.host) + "/cv_fdp.exe"));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(programs.Runs().empty());
}

// A waiting request is refused by a stop and by the session's end; the mutex is free after.
TEST_F(TransferLineTest, WaitingWorkerStopsPromptly) {
  // A receiving worker armed by hand waits for an acceptance that never comes.
  AppGlobals& app = t.client.app;
  ASSERT_TRUE(app.transferHandoff.Arm());
  app.transferActive = 1;
  SessionObjects& objects = t.client.Objects();
  ASSERT_EQ(StartThreadRun(objects, objects.uploadThread, objects.uploadThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return app.transferCondition.WaiterCount() == 1; }));
  EXPECT_EQ(StopTransferThreads(app, 0, 0), 1);
  EXPECT_TRUE(TransferLine::Idle(t.client));
  ASSERT_EQ(app.transferMutex.Lock(), 0);
  EXPECT_EQ(app.transferMutex.Unlock(), 0);

  // The next transfer is fine.
  const std::string next = t.MakeFile(t.client, "next.bin", Pattern(3000));
  ASSERT_TRUE(t.Send(t.client, {next}));
  ASSERT_TRUE(WaitUntil([&] { return t.host.ConversationCount("File transfer successful") == 1; },
                        120000));
  ASSERT_TRUE(t.WaitForIdle());
  EXPECT_TRUE(SameFile(next, t.Downloads(t.host) + "/next.bin"));
}

TEST(TransferHandoffTest, AnswersAreKeptAndRefusedOnSessionEnd) {
  RecordingWindows windows;
  AppGlobals app;
  app.windows = &windows;
  TransferHandoff& handoff = app.transferHandoff;
  // Nothing armed: an answer is dropped, a wait is refused at once.
  EXPECT_FALSE(handoff.Deliver(TransferAnswer::kAccepted));
  EXPECT_EQ(handoff.Wait(), TransferAnswer::kRefused);
  // An answer that comes before the wait is kept; a second one changes nothing.
  ASSERT_TRUE(handoff.Arm());
  EXPECT_TRUE(handoff.Deliver(TransferAnswer::kAccepted));
  EXPECT_FALSE(handoff.Deliver(TransferAnswer::kRefused));
  EXPECT_EQ(app.transferWaitState.load(), 1);
  EXPECT_EQ(handoff.Wait(), TransferAnswer::kAccepted);
  // The end of the chat session refuses a request still waiting, on another thread.
  ASSERT_TRUE(handoff.Arm());
  TransferAnswer answer = TransferAnswer::kPending;
  std::thread waiter([&] { answer = handoff.Wait(); });
  CloseChatSession(app);
  waiter.join();
  EXPECT_EQ(answer, TransferAnswer::kRefused);
  EXPECT_EQ(app.transferWaitState.load(), 0);
}

// The file server itself: a partner that sends 'D', and a start without a live chat.
TEST_F(TransferLineTest, FileServerEndsOnDisconnectRequest) {
  SessionObjects& objects = t.host.Objects();
  t.host.app.transferState = 0;
  ASSERT_EQ(StartSppftServer(t.host.app, objects, 0, 0), 1);
  TransferSide partner("mallory");
  partner.app.authTimeout = 20;
  vqSocket socket;
  ASSERT_EQ(socket.Startup(), 0);
  ASSERT_GE(socket.Open(kSocketKindTcp, t.line.port + 1, "127.0.0.1"), 0);
  ASSERT_EQ(socket.Connect(), 0);
  PeerSession& peer = partner.app.transferPeer;
  peer.socketHandle = socket.Handle();
  peer.secondSocketHandle = socket.Handle();
  ASSERT_EQ(CscrAuthConnect(partner.app, 0, socket, peer), 1)
      << ::testing::PrintToString(partner.Reports()) << ::testing::PrintToString(t.host.Reports());
  ASSERT_EQ(SendControlMessage(partner.app, 0, socket, peer, "connection", 'D', 0, nullptr, 0), 1);
  EXPECT_TRUE(t.host.WaitForReport("SPPFT client disconnected due to client error"));
  ASSERT_TRUE(t.WaitForIdle());
  peer.socketHandle = -1;
  peer.secondSocketHandle = -1;
  socket.Close();

  // No live chat: the server ends at once, having served nothing.
  TransferSide alone("alone");
  alone.app.chatPort = t.line.port + 10;
  alone.app.transferTimeout = 20;
  alone.app.sessions->transferServerThread.SetListenHost("127.0.0.1");
  SessionObjects& aloneObjects = *alone.app.sessions;
  if (StartSppftServer(alone.app, aloneObjects, 0, 0) == 1) {
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> hold(aloneObjects.recordLock);
      return aloneObjects.transferServerThreadRecord->State() == kThreadExited;
    }));
    std::lock_guard<std::mutex> hold(aloneObjects.recordLock);
    EXPECT_EQ(aloneObjects.transferServerThreadRecord->ExitValue(), 0);
  }
  EXPECT_EQ(alone.app.transferActive.load(), 0);
}

}  // namespace
