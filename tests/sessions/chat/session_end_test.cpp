// The end of a live session: the stop of the receive thread, the goodbye that cannot be sealed,
// a host taking its next partner the moment the old session is over, and the receive thread's
// answers sharing the connection with the windows' chat lines.
#include "sessions/chat/session_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "live_session_helper.h"
#include "sessions/control/control_message.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/recording_programs.h"
#include "tests/common/scratch_folder.h"
#include "tests/sessions/session_test_helper.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(SessionEndTest, AStopWhileIdleSaysGoodbyeAndLeavesNoSessionBehind) {
  for (int roomMode : {0, 1}) {
    SCOPED_TRACE(roomMode ? "chatroom" : "chat");
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.chatRoomMode = roomMode;
    app.SetShared(app.roomServerName, "Lobby");
    app.roomStatsPending = 1;
    ASSERT_TRUE(session.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its wait for a frame

    const auto start = Clock::now();
    EXPECT_EQ(StopReceiveThread(app, 0), 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), kPromptSeconds);

    ReceivedMessage goodbye = session.Receive();
    ASSERT_TRUE(goodbye.Whole());
    EXPECT_EQ(goodbye.head.Letter(), 'D');
    EXPECT_STREQ(goodbye.head.SenderName(), "alice");
    EXPECT_TRUE(session.PartnerSeesEnd());

    EXPECT_TRUE(session.ConversationTexts().empty());  // nothing after the start line
    EXPECT_FALSE(session.local.Reported("has disconnected"));
    EXPECT_TRUE(session.local.Reported("SPPC TK thread stopped"));
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.chatRoomMode.load(), 0);
    EXPECT_EQ(app.receiveThreadRunning.load(), 0);
    EXPECT_EQ(app.roomStatsPending.load(), 0);
    EXPECT_EQ(session.local.Peer().socketHandle.load(), -1);
    EXPECT_EQ(session.local.Peer().secondSocketHandle.load(), -1);
    EXPECT_TRUE(app.CopyShared(app.peerAddress).IsEmpty());
    EXPECT_FALSE(HasThreadRun(session.Objects(), session.Slot()));
  }
}

// When the goodbye cannot be sealed (here: the encryption mode was broken mid-session), the
// connection is closed without it rather than left open with nobody receiving on it.
TEST(SessionEndTest, AGoodbyeThatCannotBeSealedStillClosesTheSession) {
  struct Case {
    const char* what;
    int roomMode;
    bool partnerBusy;  // the end comes from the run itself ('B'), else from a stop
    const char* line;
  };
  const Case cases[] = {
      {"stopped chat session", 0, false, "Error closing chat session\n"},
      {"chatroom session ended by a busy answer", 1, true, "Error closing chatroom session\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.chatRoomMode = c.roomMode;
    ASSERT_TRUE(session.Start());
    app.encryptionMode = 0;
    if (c.partnerBusy) {
      ASSERT_EQ(session.Send('B'), 1);
      ASSERT_TRUE(session.WaitForRunEnd());
    } else {
      EXPECT_EQ(StopReceiveThread(app, 0), 1);
    }
    EXPECT_TRUE(session.PartnerSeesEnd());  // no 'D' before the end of the stream
    const std::vector<std::string> lines = session.ConversationTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_TRUE(session.local.Reported("Cannot disconnect SPPC client"));
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.chatRoomMode.load(), 0);
    EXPECT_EQ(session.local.Peer().socketHandle.load(), -1);
  }
}

// A host takes its next partner into the same chat peer record as soon as `connected` is clear.
// The old session's end must be over by then: it must neither say goodbye to the new partner nor
// close the new connection.
TEST(SessionEndTest, TheNextPartnerTakenTheMomentTheSessionEndsIsLeftAlone) {
  // The sign-off sound plays after the connection is closed and before the run ends: a sound that
  // takes its time gives a host every chance to come in between.
  RecordingPrograms programs;
  programs.Add("paplay", 0, 0.3);
  ScratchFolder folder;
  WriteWhole(folder.File("bye.wav"), "RIFF");
  LiveSession session;
  AppGlobals& app = session.local.app;
  app.enableAudio = 1;
  app.SetShared(app.audioFile, folder.File("bye.wav").c_str());
  ASSERT_TRUE(session.OpenAndStart());
  LoopbackPair next;
  ASSERT_TRUE(next.Open());
  const int nextHandle = next.listener.ReleaseAccepted();
  std::atomic<bool> handlesWereClosed{false};
  std::thread host([&] {
    if (!WaitUntil([&] { return app.connected.load() == 0; })) return;
    handlesWereClosed = app.chatPeer.socketHandle.load() == -1 &&
                        app.chatPeer.secondSocketHandle.load() == -1;
    app.chatPeer.Reset();
    app.chatPeer.AttachConnection(nextHandle);
    app.connected = 1;
  });
  ASSERT_EQ(session.Send('D'), 1);
  host.join();
  ASSERT_TRUE(session.WaitForRunEnd());

  EXPECT_TRUE(handlesWereClosed.load());
  EXPECT_TRUE(session.PartnerSeesEnd());  // the old partner: closed, and no 'D'
  EXPECT_EQ(app.chatPeer.socketHandle.load(), nextHandle);
  EXPECT_EQ(app.chatPeer.secondSocketHandle.load(), nextHandle);
  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_TRUE(DescriptorIsOpen(nextHandle));
  vqSocket reader;
  uint8_t byte;
  EXPECT_LT(reader.Receive(next.ClientHandle(), &byte, 1, 1, 0, 300000), 0);
  EXPECT_EQ(reader.LastError(), vqSocketError::kTimedOut);  // the new partner heard nothing
  EXPECT_EQ(session.ReportCount("Sending SPPC DC request"), 0u);
  EXPECT_EQ(programs.Runs("paplay").size(), 1u);
}

TEST(SessionEndTest, TheStopReportsWhatBecameOfTheRun) {
  struct Case {
    const char* what;
    bool startRun;    // a run that ends by itself (the partner signs off) before the stop
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"no run", false, {}},
      {"a run that had ended", true, {"SPPC TK thread stopped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    if (c.startRun) {
      ASSERT_TRUE(session.Start());
      ASSERT_EQ(session.Send('D'), 1);
      ASSERT_TRUE(session.WaitForRunEnd());
    }
    session.local.windows.Clear();
    app.connected = 1;
    app.chatRoomMode = 1;
    app.receiveThreadRunning = 1;
    EXPECT_EQ(StopReceiveThread(app, 0), 1);
    const std::vector<std::string> reports = session.local.Reports();
    ASSERT_EQ(reports.size(), c.reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
      EXPECT_NE(reports[i].find(c.reports[i]), std::string::npos) << reports[i];
    }
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.chatRoomMode.load(), 0);
    EXPECT_EQ(app.receiveThreadRunning.load(), 0);
    EXPECT_FALSE(HasThreadRun(session.Objects(), session.Slot()));
  }
}

// A run that cannot be stopped (a run cannot cancel itself) keeps its record and the flags, unless
// the stop is forced past it.
TEST(SessionEndTest, ARunThatCannotBeStoppedIsReportedAndForcedOnlyWithForce) {
  for (int force : {0, 1}) {
    SCOPED_TRACE(force ? "forced" : "not forced");
    // Made before the session, so that it outlives the session objects, which reap a forced run.
    std::unique_ptr<ScriptedRun<SppcTkThread>> selfStopper;
    LiveSession session;
    AppGlobals& app = session.local.app;
    std::atomic<int> result{-2};
    std::atomic<bool> go{false};
    selfStopper = std::make_unique<ScriptedRun<SppcTkThread>>(
        app, [&](ScriptedRun<SppcTkThread>&) {
          WaitUntil([&] { return go.load(); });
          result = StopReceiveThread(app, force);
          return 0;
        });
    app.connected = 1;
    app.chatRoomMode = 1;
    vqThreadRecord*& slot = session.Slot();
    ASSERT_EQ(StartThreadRun(session.Objects(), *selfStopper, slot), kThreadNoError);
    vqThreadRecord* record;
    {
      std::lock_guard<std::mutex> hold(session.Objects().recordLock);
      record = slot;
    }
    go = true;
    ASSERT_TRUE(WaitUntil([&] { return result.load() != -2; }));
    EXPECT_TRUE(session.local.Reported("Error stopping SPPC TK thread"));
    if (force) {
      EXPECT_EQ(result.load(), 1);
      EXPECT_TRUE(session.local.Reported("SPPC TK thread forced to stop"));
      EXPECT_FALSE(HasThreadRun(session.Objects(), slot));
    } else {
      EXPECT_EQ(result.load(), 0);
      EXPECT_FALSE(session.local.Reported("forced to stop"));
      EXPECT_TRUE(HasThreadRun(session.Objects(), slot));
    }
    // The run then ends by itself, and its own end clears the session.
    ASSERT_TRUE(WaitUntil([&] { return record->State() == kThreadExited; }));
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.chatRoomMode.load(), 0);
  }
}

// The windows send chat lines on the session while the receive thread answers requests on it:
// every message reaches the partner whole, in its own order.
TEST(SessionEndTest, AnswersAndChatLinesShareTheConnectionWithoutMixing) {
  constexpr int kRequests = 500;
  constexpr int kLines = 500;
  LiveSession session;
  ASSERT_TRUE(session.OpenAndStart());

  std::atomic<int> failures{0};
  std::thread requests([&] {
    SessionSocket socket;
    for (int i = 0; i < kRequests; ++i) {
      if (SendControlMessage(session.partner.app, 0, socket, session.partner.Peer(), "test", 'U',
                             0, nullptr, 0) != 1) {
        ++failures;
      }
    }
  });
  auto lineText = [](int i) { return "line " + std::to_string(i) + std::string(i % 89, '.'); };
  std::thread chatLines([&] {
    SessionSocket socket;  // the windows send with a socket of their own
    for (int i = 0; i < kLines; ++i) {
      const std::string text = lineText(i);
      if (SendControlMessage(session.local.app, 0, socket, session.local.Peer(), "send text", 'S',
                             0, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size())) != 1) {
        ++failures;
      }
    }
  });

  int refusals = 0;
  int lines = 0;
  bool whole = true;
  while (whole && refusals + lines < kRequests + kLines) {
    ReceivedMessage message = session.Receive();
    whole = message.Whole();
    if (!whole) break;
    if (message.head.Letter() == 'n') {
      ++refusals;
    } else {
      whole = message.head.Letter() == 'S' && message.unsealed == 1 &&
              message.body == lineText(lines);
      ++lines;
    }
  }
  // A broken stream stops the reading: the senders must not wait for a reader that has gone.
  if (!whole) session.partner.Peer().CloseConnection();
  requests.join();
  chatLines.join();
  EXPECT_TRUE(whole) << "after " << refusals << " refusals and " << lines << " lines";
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(refusals, kRequests);
  EXPECT_EQ(lines, kLines);
}

}  // namespace
