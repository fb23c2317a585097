// Host on the chat panel: the screen-name prompt, the listening socket, the lines it writes, the
// server run, and a partner that then connects (in this process, over 127.0.0.1).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/server_stop.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/time_stamp.h"
#include "support/threads/thread_error.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/scratch_folder.h"
#include "tests/mainwindow/gui/host_line_helper.h"
#include "tests/mainwindow/gui/state_reader.h"

namespace {

constexpr int64_t kStartClock = 1765272000;  // a fixed start time for the "started at" line

class ChatHostTest : public GuiTest {
 protected:
  static int64_t FixedClock() { return kStartClock; }

  // A frame whose chat line listens on 127.0.0.1 and `port`, with bind retries without a pause;
  // `adjust` may change more.
  MainFrame* OpenHostFrame(int port, const std::function<void(AppGlobals&)>& adjust = nullptr) {
    MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
      PrepareHosting(app, port);
      app.clockSource = &FixedClock;
      if (adjust) adjust(app);
    });
    frame->GetChatPanel()->SetListenHost(kLoopback);
    return frame;
  }

  static void PressHost(MainFrame* frame) {
    ChatPanel* panel = frame->GetChatPanel();
    SendCommand(panel->HostButton(), ID_HOST, wxEVT_BUTTON);
    PumpFor(20);
  }

  // What the pane holds, its text still waiting to be shown included.
  static std::string Conversation(MainFrame* frame) {
    return frame->ConversationPane()->HeldText().utf8_string();
  }
  // The conversation's lines after the welcome line.
  static std::vector<std::string> LinesAfterWelcome(MainFrame* frame) {
    std::vector<std::string> lines;
    std::istringstream text(Conversation(frame));
    std::string line;
    std::getline(text, line);
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
  }
  static std::string Reports(MainFrame* frame) {
    return frame->StatusWindowText() != nullptr
               ? frame->StatusWindowText()->GetValue().utf8_string()
               : std::string();
  }
  static wxColour Light(MainFrame* frame) {
    auto* light = static_cast<wxStaticBitmapBase*>(frame->GetMainStatusBar()->Light());
    const wxImage image = light->GetBitmap().ConvertToImage();
    return wxColour(image.GetRed(5, 4), image.GetGreen(5, 4), image.GetBlue(5, 4));
  }
  static bool ServerRunHeld(AppGlobals& app) {
    return HasThreadRun(*app.sessions, app.sessions->serverThreadRecord);
  }
  std::string IniText() const { return ReadWhole(Scratch().File("quorin.ini")); }
};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST_F(ChatHostTest, HostAsksForANameListensAndLetsAPartnerIn) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port, [](AppGlobals& app) {
    app.remoteTextColour = Rgb{190, 0, 40};
  });
  AppGlobals& app = frame->App();
  // The banner a partner is shown comes from the file, read again once the name is chosen.
  WriteWhole(app.bannerPath.c_str(), "Authorised partners only.\n");
  frame->SetConnectionIndicator(0, 0);
  ASSERT_EQ(Light(frame), *wxRED);

  wxTEST_DIALOG(PressHost(frame), AnswerScreenName("alice"));

  EXPECT_STREQ(app.CopyShared(app.screenName).c_str(), "alice");
  EXPECT_NE(IniText().find("ScreenName=alice\n"), std::string::npos) << IniText();
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_EQ(app.receiveThreadRunning.load(), 0);
  EXPECT_TRUE(ServerRunHeld(app));
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Hosting chat Session");
  EXPECT_EQ(Light(frame), *wxGREEN);

  // The conversation: the start, the host, its addresses (never a loopback one), the time and
  // the port, then an empty line.
  const std::vector<std::string> lines = LinesAfterWelcome(frame);
  ASSERT_GE(lines.size(), 5u) << Conversation(frame);
  EXPECT_EQ(lines[0], "Initializing chat services...");
  EXPECT_TRUE(StartsWith(lines[1], "Opening chat server on host ")) << lines[1];
  std::string addressList;
  for (size_t i = 2; i + 3 < lines.size(); ++i) {
    EXPECT_TRUE(StartsWith(lines[i], "Private Address: ") ||
                StartsWith(lines[i], "Public Internet Address: "))
        << lines[i];
    EXPECT_EQ(lines[i].find(": 127."), std::string::npos) << lines[i];
    addressList += lines[i] + "\n";
  }
  vqTimeStamp stamp;
  const std::string started = stamp.FormatLong(false, kStartClock);
  EXPECT_EQ(lines[lines.size() - 3], "Server started at: " + started);
  EXPECT_EQ(lines[lines.size() - 2], "Listening on port " + std::to_string(port));
  EXPECT_EQ(lines[lines.size() - 1], "");
  EXPECT_STREQ(app.CopyShared(app.sessionServerText).c_str(), addressList.c_str());
  EXPECT_STREQ(app.CopyShared(app.sessionStartText).c_str(), started.c_str());
  EXPECT_TRUE(StartsWith(lines[1], std::string("Opening chat server on host ") +
                                       app.CopyShared(app.localHostName).c_str()))
      << lines[1];

  const std::string reports = Reports(frame);
  const size_t initializing = reports.find("Initializing SPPC services");
  const size_t opening = reports.find("Opening SPPC server on host ");
  const size_t serverStarted = reports.find("SPPC server started");
  const size_t listening = reports.find("Listening on port " + std::to_string(port));
  EXPECT_LT(initializing, opening) << reports;
  EXPECT_LT(opening, serverStarted) << reports;
  EXPECT_LT(serverStarted, listening) << reports;
  EXPECT_NE(listening, std::string::npos) << reports;
  PumpFor(200);
  SaveScreenshot(frame, "chat_panel_hosting");

  // A partner connects: it is shown the banner, the host the session's start and its lines in
  // the partner's colour.
  {
    ChatPartner bob(app, port);
    ASSERT_TRUE(bob.StartConnect());
    ASSERT_TRUE(PumpUntil([&] { return bob.ConnectResult() != -99; }, 60000));
    ASSERT_EQ(bob.ConnectResult(), 0) << bob.Conversation();
    EXPECT_NE(bob.Conversation().find("Authorised partners only."), std::string::npos)
        << bob.Conversation();
    ASSERT_TRUE(PumpUntil([&] {
      return Conversation(frame).find("Starting chat session with bob\n") != std::string::npos;
    }, 30000)) << Conversation(frame);
    ASSERT_TRUE(PumpUntil([&] { return app.connected.load() == 1; }, 30000));

    EXPECT_EQ(SendChatText(bob.app, 0, vqString("hello from bob")), ChatSendResult::kSent);
    ASSERT_TRUE(PumpUntil([&] {
      return Conversation(frame).find("bob Says>\nhello from bob\n\n") != std::string::npos;
    }, 30000)) << Conversation(frame);
    ConversationTextCtrl* pane = frame->ConversationPane();
    ASSERT_TRUE(PumpUntil([&] { return !pane->HasWaitingText(); }));
    const long at = static_cast<long>(pane->GetValue().find("hello from bob"));
    wxTextAttr style;
    ASSERT_TRUE(pane->GetStyle(at + 1, style));
    EXPECT_EQ(style.GetTextColour(), wxColour(190, 0, 40));
  }
  // The partner went: the host's session ends, the line stays open.
  ASSERT_TRUE(PumpUntil([&] { return app.connected.load() == 0; }, 30000));

  // Stopped, the line can be hosted again on the same port at once.
  ASSERT_EQ(StopChatServer(app, 1), 1);
  EXPECT_EQ(app.hosting.load(), 0);
  EXPECT_FALSE(ServerRunHeld(app));
  PressHost(frame);  // no prompt: the name is chosen
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_TRUE(ServerRunHeld(app));
  EXPECT_EQ(LinesAfterWelcome(frame).back(), "");
  EXPECT_EQ(StopChatServer(app, 1), 1);
}

TEST_F(ChatHostTest, CancelKeepsTheBuiltInNameAndARunningSessionRefusesHost) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port);
  AppGlobals& app = frame->App();
  wxTEST_DIALOG(PressHost(frame), AnswerScreenName("", wxID_CANCEL));
  EXPECT_STREQ(app.CopyShared(app.screenName).c_str(), "Quorin");
  EXPECT_EQ(IniText().find("ScreenName"), std::string::npos);
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_TRUE(ServerRunHeld(app));

  RouteMessageBoxes();
  const std::string conversation = Conversation(frame);
  const std::string reports = Reports(frame);
  wxTEST_DIALOG(PressHost(frame),
                ExpectMessageBox("You are currently hosting a chat session\n  "));
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_TRUE(ServerRunHeld(app));

  ASSERT_EQ(StopChatServer(app, 1), 1);
  app.connected = 1;  // a session joined elsewhere
  frame->SetConnectionIndicator(0, 0);
  wxTEST_DIALOG(PressHost(frame),
                ExpectMessageBox("You are currently connected to a chat server\n  "));
  EXPECT_EQ(app.hosting.load(), 0);
  EXPECT_FALSE(ServerRunHeld(app));
  EXPECT_EQ(Light(frame), *wxRED);
  EXPECT_EQ(Conversation(frame), conversation);
  EXPECT_EQ(Reports(frame).find("Initializing", reports.size()), std::string::npos);
  app.connected = 0;
}

// The name is kept in the file as memory holds it (cut to 254 bytes); a name the file could not
// give back is refused at the prompt with the reason, and asked for again.
TEST_F(ChatHostTest, TheFileKeepsTheNameAsMemoryHoldsItAndRefusesWhatItCannotHold) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port);
  AppGlobals& app = frame->App();
  RouteMessageBoxes();
  const std::string longName(300, 'n');
  wxTEST_DIALOG(
      EXPECT_TRUE(frame->GetChatPanel()->AskScreenName()),
      AnswerScreenName(" bob"),
      ExpectMessageBox("A screen name cannot begin or end with a blank\n  "),
      AnswerScreenName("a # b", wxID_OK, " bob"),
      ExpectMessageBox("A screen name cannot have # right after its first blank\n  "),
      AnswerScreenName(wxString::FromUTF8(longName), wxID_OK, "a # b"));
  const std::string kept(254, 'n');
  EXPECT_STREQ(app.CopyShared(app.screenName).c_str(), kept.c_str());
  EXPECT_EQ(IniText(), "ScreenName=" + kept + "\n");
  EXPECT_EQ(Reports(frame).find("Cannot write configuration file"), std::string::npos);
}

TEST_F(ChatHostTest, ARefusedNameThenCancelChangesNothing) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port);
  AppGlobals& app = frame->App();
  RouteMessageBoxes();
  wxTEST_DIALOG(EXPECT_FALSE(frame->GetChatPanel()->AskScreenName()),
                AnswerScreenName("alice "),
                ExpectMessageBox("A screen name cannot begin or end with a blank\n  "),
                AnswerScreenName("", wxID_CANCEL, "alice "));
  EXPECT_STREQ(app.CopyShared(app.screenName).c_str(), "Quorin");
  EXPECT_EQ(IniText().find("ScreenName"), std::string::npos);
}

// The port is tried five times with pauses between, and the window answers all the while: a pause
// kept on the GUI thread would show as a gap at least as long, and half a pause is far above a
// turn of the loop on a loaded machine, in every build.
TEST_F(ChatHostTest, APortHeldByAnotherListenerLeavesTheLineClosed) {
  constexpr int kPauseMs = 500;
  vqSocket holder;
  const int port = OpenLoopbackListener(holder, 1);
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port, [](AppGlobals& app) {
    app.SetShared(app.screenName, "alice");
    app.waits.bindRetryPauseMs = kPauseMs;
  });
  AppGlobals& app = frame->App();
  const auto start = std::chrono::steady_clock::now();
  const int64_t gapMs = LongestEventLoopGapMs([&] { PressHost(frame); });
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  EXPECT_GE(tookMs, 4 * kPauseMs - 8);  // the four pauses were kept (in whole milliseconds)
  EXPECT_LT(gapMs, kPauseMs / 2);
  EXPECT_EQ(LinesAfterWelcome(frame),
            (std::vector<std::string>{"Initializing chat services...",
                                      "Cannot initialize chat server"}));
  EXPECT_NE(Reports(frame).find("Cannot start SPPC server"), std::string::npos);
  EXPECT_NE(Reports(frame).find("Error binding socket"), std::string::npos);
  EXPECT_EQ(Light(frame), *wxRED);
  EXPECT_EQ(app.hosting.load(), 0);
  EXPECT_FALSE(ServerRunHeld(app));
  EXPECT_LT(app.sessions->serverThread.Handle(), 0);
}

// The windows are disabled while Host opens the line, which takes the keyboard focus away: a
// keyboard user pressed Host with its button focused and finds the focus there again, not on the
// first control of the window (where the next Tab would lead somewhere else).
TEST_F(ChatHostTest, TheKeyboardFocusStaysOnHost) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port, [](AppGlobals& app) {
    app.SetShared(app.screenName, "alice");
  });
  wxButton* host = frame->GetChatPanel()->HostButton();
  host->SetFocus();
  PumpFor(20);
  ASSERT_EQ(wxWindow::FindFocus(), host) << "the display gives the window no focus";
  PressHost(frame);
  ASSERT_EQ(frame->App().hosting.load(), 1);
  EXPECT_EQ(wxWindow::FindFocus(), host);
}

// A close that comes while Host waits between bind attempts is held back until Host has
// returned: the panel Host runs in stays until then.
TEST_F(ChatHostTest, ACloseDuringTheBindAttemptsWaitsForHostToReturn) {
  vqSocket holder;
  const int port = OpenLoopbackListener(holder, 1);
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port, [](AppGlobals& app) {
    app.SetShared(app.screenName, "alice");
    app.waits.bindRetryPauseMs = 200;
  });
  wxTimer closer;
  bool closeAsked = false;
  closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    closeAsked = true;
    frame->Close(true);
  });
  closer.StartOnce(100);
  wxWeakRef<wxWindow> panel(frame->GetChatPanel());
  SendCommand(frame->GetChatPanel()->HostButton(), ID_HOST, wxEVT_BUTTON);
  EXPECT_TRUE(closeAsked);
  ASSERT_TRUE(panel);  // Host returned into a panel that still exists
  EXPECT_EQ(LinesAfterWelcome(frame).back(), "Cannot initialize chat server");
  // The close goes ahead once Host is over.
  wxWeakRef<wxWindow> alive(frame);
  EXPECT_TRUE(PumpUntil([&] { return !alive; }));
}

TEST_F(ChatHostTest, AServerRunThatCannotStartClosesTheListeningSocket) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenHostFrame(port, [](AppGlobals& app) {
    app.SetShared(app.screenName, "alice");
  });
  AppGlobals& app = frame->App();
  // Another run holds the server's slot, so the start is refused.
  StateReader other;
  ASSERT_EQ(StartThreadRun(*app.sessions, other, app.sessions->serverThreadRecord),
            kThreadNoError);
  PressHost(frame);
  const std::vector<std::string> lines = LinesAfterWelcome(frame);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot start chat server");
  const std::string reports = Reports(frame);
  EXPECT_NE(reports.find("Error starting SPPC server"), std::string::npos) << reports;
  EXPECT_NE(reports.find(ThreadErrorText(kThreadAlreadyRunning)), std::string::npos) << reports;
  EXPECT_EQ(Light(frame), *wxRED);
  EXPECT_EQ(app.hosting.load(), 0);
  // Nobody would accept a partner: the port is not left listening.
  EXPECT_LT(app.sessions->serverThread.Handle(), 0);
  vqSocket partner;
  EXPECT_TRUE(partner.Open(kSocketKindTcp, port, kLoopback) < 0 || partner.Connect() != 0);
  StopThreadRun(*app.sessions, other, app.sessions->serverThreadRecord, 1);
}

}  // namespace
