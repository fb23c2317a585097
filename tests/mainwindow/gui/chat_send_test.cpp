// Sending on the chat panel over a live session: the frame hosts on 127.0.0.1 and a partner in
// this process connects; keys typed into the input reach the partner as typing notices, Enter or
// Send as a chat line echoed in the own colour; and the frame's stop of everything ends it all.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/report.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/service_stops.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/control/wire_limits.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/sanitized_build.h"
#include "tests/mainwindow/gui/host_line_helper.h"
#include "windows_common/toolkit_text.h"

namespace {

using Kind = RecordingWindows::Kind;

constexpr Rgb kOwnColour{0, 90, 160};

class ChatSendTest : public GuiTest {
 protected:
  // A frame hosting as "alice" with bob connected to it.
  MainFrame* OpenSession(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    port_ = FreeLoopbackPort();
    EXPECT_NE(port_, 0);
    MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
      PrepareHosting(app, port_);
      app.localTextColour = kOwnColour;
      app.allowViewableKey = 1;
      if (adjust) adjust(app);
    });
    frame->GetChatPanel()->SetListenHost(kLoopback);
    wxTEST_DIALOG(PressHost(frame), AnswerScreenName("alice"));
    AppGlobals& app = frame->App();
    EXPECT_EQ(app.hosting.load(), 1);
    bob_ = std::make_unique<ChatPartner>(app, port_);
    EXPECT_TRUE(bob_->StartConnect());
    EXPECT_TRUE(PumpUntil([&] { return bob_->ConnectResult() != -99; }, 60000));
    EXPECT_EQ(bob_->ConnectResult(), 0) << bob_->Conversation();
    EXPECT_TRUE(PumpUntil([&] { return app.connected.load() == 1; }, 30000));
    // The flag is set before the receive run starts; its start (which opens the session's sender)
    // is announced in the pane.
    EXPECT_TRUE(PumpUntil([&] {
      return Pane(frame).find(" chat session started at: ") != std::string::npos;
    }, 30000));
    return frame;
  }

  static void PressHost(MainFrame* frame) {
    SendCommand(frame->GetChatPanel()->HostButton(), ID_HOST, wxEVT_BUTTON);
    PumpFor(20);
  }
  static void PressSend(MainFrame* frame) {
    SendCommand(frame->GetChatPanel()->SendButton(), ID_SEND, wxEVT_BUTTON);
    PumpFor(20);
  }
  static std::string Pane(MainFrame* frame) {
    return frame->ConversationPane()->GetValue().utf8_string();
  }
  static std::string Input(MainFrame* frame) {
    return frame->GetChatPanel()->Input()->GetValue().utf8_string();
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  // Types `keys` into the input as a user does.
  static void Type(MainFrame* frame, const char* keys) {
    ChatInputCtrl* input = frame->GetChatPanel()->Input();
    frame->Raise();
    input->SetFocus();
    PumpUntil([&] { return wxWindow::FindFocus() == input; }, 5000);
    wxUIActionSimulator keyboard;
    keyboard.Text(keys);
    PumpFor(50);
  }
  bool BobSees(const std::string& text) {
    return PumpUntil([&] { return bob_->Conversation().find(text) != std::string::npos; },
                     30000);
  }
  // A line that went out empties the input once the window has its outcome, which on a busy
  // machine may come after the partner has shown the line.
  static bool InputEmpties(MainFrame* frame) {
    return PumpUntil([&] { return Input(frame).empty(); }, 30000);
  }
  // The partner's key echo: the status-window pieces that continue a line.
  std::string BobsKeyEcho() const {
    std::string echo;
    for (const RecordingWindows::Call& call : bob_->windows.CallsOf(Kind::kStatusLine)) {
      if (call.b == 0) echo += call.text;
    }
    return echo;
  }

  // A frame whose live session with "bob" runs on one end of a connection over 127.0.0.1 with
  // small buffers; the other end, the partner's, is never read. Bob is given `timeoutSeconds` to
  // take what is sent.
  MainFrame* OpenSessionWithSilentPartner(int timeoutSeconds) {
    MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
      PrepareHosting(app, 0);
      app.SetShared(app.screenName, "alice");
      app.allowViewableKey = 1;
    });
    AppGlobals& app = frame->App();
    EXPECT_TRUE(silent_.Open());
    EXPECT_TRUE(ShrinkSocketBuffers(silent_.ServerHandle()));
    EXPECT_TRUE(ShrinkSocketBuffers(silent_.ClientHandle()));
    PeerSession& peer = app.chatPeer;
    peer.AttachConnection(silent_.listener.ReleaseAccepted());
    peer.SetScreenName("bob");
    peer.SetUserName("bob");
    peer.SetAddress(kLoopback);
    peer.timeoutSeconds = timeoutSeconds;
    app.connected = 1;
    SessionObjects& objects = *app.sessions;
    EXPECT_EQ(StartThreadRun(objects, objects.receiveThread, objects.receiveThreadRecord),
              kThreadNoError);
    EXPECT_TRUE(PumpUntil([&] {
      return Pane(frame).find(" chat session started at: ") != std::string::npos;
    }));
    return frame;
  }

  void TearDown() override {
    bob_.reset();
    GuiTest::TearDown();
  }

  int port_ = 0;
  std::unique_ptr<ChatPartner> bob_;
  LoopbackPair silent_;  // its client end is the silent partner's
};

TEST_F(ChatSendTest, TypedKeysAreAnnouncedAndEnterSendsTheEchoedLine) {
  MainFrame* frame = OpenSession();
  Type(frame, "hi\r");
  ASSERT_TRUE(BobSees("alice Says>\nhi\n\n")) << bob_->Conversation();
  EXPECT_GE(bob_->windows.CountContaining(Kind::kStatusBar, "alice is typing a message"), 3u);
  EXPECT_EQ(BobsKeyEcho(), "hi\n");

  ASSERT_TRUE(PumpUntil([&] { return EndsWith(Pane(frame), "alice Says>\nhi\n\n"); }))
      << Pane(frame);
  EXPECT_EQ(Input(frame), "");
  wxTextCtrl* pane = frame->ConversationPane();
  const long echoAt = pane->GetLastPosition() - 8;  // the 'a' of "alice Says>\nhi\n\n"
  wxTextAttr style;
  ASSERT_TRUE(pane->GetStyle(echoAt + 1, style));
  EXPECT_EQ(style.GetTextColour(), ToColour(kOwnColour));
  // The next line the GUI thread writes is black again.
  frame->App().conversation << StreamClear << "next line\n" << StreamFlush;
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(Pane(frame), "next line\n"); }));
  ASSERT_TRUE(pane->GetStyle(pane->GetLastPosition() - 3, style));
  EXPECT_EQ(style.GetTextColour(), *wxBLACK);
  PumpFor(200);
  SaveScreenshot(frame, "chat_panel_sent_line");
}

TEST_F(ChatSendTest, HiddenKeysAreAnnouncedWithoutAnEcho) {
  MainFrame* frame = OpenSession([](AppGlobals& app) { app.allowViewableKey = 0; });
  Type(frame, "xy");
  ASSERT_TRUE(PumpUntil([&] {
    return bob_->windows.CountContaining(Kind::kStatusBar, "alice is typing a message") >= 2;
  }, 30000));
  PumpFor(200);
  EXPECT_EQ(BobsKeyEcho(), "");
  EXPECT_EQ(Input(frame), "xy");
}

TEST_F(ChatSendTest, WithTheMultiLineBoxEnterSendsNothingAndSendDoes) {
  MainFrame* frame = OpenSession();
  ChatPanel* panel = frame->GetChatPanel();
  panel->MultiLineBox()->SetValue(true);
  Type(frame, "one\rtwo");
  PumpFor(300);
  EXPECT_EQ(Input(frame), "one\ntwo");
  EXPECT_EQ(bob_->Conversation().find("alice Says>"), std::string::npos);
  PressSend(frame);
  ASSERT_TRUE(BobSees("alice Says>\none\ntwo\n\n")) << bob_->Conversation();
  EXPECT_TRUE(InputEmpties(frame)) << Input(frame);
}

TEST_F(ChatSendTest, ALineLongerThanThePartnerTakesIsKeptAndTheSessionGoesOn) {
  MainFrame* frame = OpenSession();
  ChatPanel* panel = frame->GetChatPanel();
  panel->MultiLineBox()->SetValue(true);
  // Lines of 99 characters: one line of a mebibyte is more than the text control lays out fast.
  std::string text;
  while (text.size() <= kMaxBodyPlain) text += std::string(99, 'x') + "\n";
  text.resize(kMaxBodyPlain + 1);
  text.back() = 'y';
  panel->Input()->SetValue(wxString::FromUTF8(text));
  PressSend(frame);
  ASSERT_TRUE(PumpUntil([&] { return EndsWith(Pane(frame), "Error sending text message\n"); }))
      << Pane(frame).substr(Pane(frame).size() > 200 ? Pane(frame).size() - 200 : 0);
  EXPECT_EQ(Input(frame).size(), text.size());
  // Still live: a short line goes through.
  panel->Input()->SetValue("still here");
  PressSend(frame);
  EXPECT_TRUE(BobSees("alice Says>\nstill here\n\n")) << bob_->Conversation();
  EXPECT_EQ(frame->App().connected.load(), 1);
}

TEST_F(ChatSendTest, WithoutASessionSendShowsTheBoxAndKeepsTheText) {
  MainFrame* frame = OpenScratchFrame();
  RouteMessageBoxes();
  frame->GetChatPanel()->Input()->SetValue("hello");
  wxTEST_DIALOG(PressSend(frame),
                ExpectMessageBox("You are not connected to any chat services\n  "));
  EXPECT_EQ(Input(frame), "hello");
}

// A partner that stops reading never holds the window: lines and notices go out through the
// session's sender; once the buffers are full the last line waits in the input, and after the
// partner's time-out the session ends with a line that says why, the line still in the input.
TEST_F(ChatSendTest, APartnerThatStopsReadingNeverHoldsTheWindow) {
  MainFrame* frame = OpenSessionWithSilentPartner(2);
  AppGlobals& app = frame->App();
  ChatPanel* panel = frame->GetChatPanel();
  // Short rows: the test's own filling of the input must not hold the loop for long either.
  std::string filler;
  for (int row = 0; row < 50; ++row) filler += std::string(79, 'x') + "\n";
  std::string last;
  int sent = 0;
  bool sawLineWaitInTheInput = false;
  const int64_t gapMs = LongestEventLoopGapMs([&] {
    // A key at a time: the keyboard simulator holds the loop while it types.
    for (const char* key : {"h", "e", "l", "l", "o"}) Type(frame, key);
    // A new line whenever the input is free, until the sender ends the session: on a slow machine
    // a line that waited in the input may still go out, but the buffers cannot take them all.
    EXPECT_TRUE(PumpUntil(
        [&] {
          if (app.connected.load() == 0) return !panel->PendingLine();
          if (panel->PendingLine()) {
            sawLineWaitInTheInput |= !panel->Input()->IsEditable();
          } else if (sent < 500 && !app.sessions->sendThread.EndedTheSession()) {
            last = "line " + std::to_string(sent++) + "\n" + filler;
            panel->Input()->ChangeValue(wxString::FromUTF8(last));
            SendCommand(panel->SendButton(), ID_SEND, wxEVT_BUTTON);
          }
          return false;
        },
        30000));
  });
  EXPECT_TRUE(sawLineWaitInTheInput);
  EXPECT_LT(gapMs, 250);
  EXPECT_TRUE(
      EndsWith(Pane(frame), "bob has taken no message for 2 seconds\nEnding chat session\n\n"))
      << Pane(frame).substr(Pane(frame).size() > 300 ? Pane(frame).size() - 300 : 0);
  EXPECT_EQ(Input(frame), last);
  EXPECT_TRUE(panel->Input()->IsEditable());
  PumpFor(200);
  SaveScreenshot(frame, "chat_panel_silent_partner");
}

// A partner's flood of long lines (60 KiB each) never holds the window: the event loop keeps
// turning and every key typed meanwhile goes out as a typing notice. 600 lines (36 MiB) over a
// pane bound of 8 MiB take the pane through its drops of old lines, and the toolkit through the
// layout of what it keeps, in about five seconds: as many as it takes for a pane that lays out
// each long line whole to hold the loop for a third of a second to near a second, again and again.
// The bound is far above a turn of the loop on a loaded machine (the benchmark has the figures).
// A sanitizer build checks the rest but not the turns: its own code runs several times slower
// beside the toolkit's, which changes how much text a turn gives the toolkit, and there a pane
// that lays out long lines whole holds the loop no longer than a sound one on a loaded machine.
TEST_F(ChatSendTest, ThePartnersFloodOfLongLinesNeverHoldsTheWindow) {
  constexpr int kLines = 600;
  constexpr size_t kBound = size_t{8} << 20;
  constexpr int kKeyEveryMs = 100;
  constexpr int64_t kLongestTurnMs = 250;
  // A window of a good size: the toolkit lays out every line it shows, at every paint.
  MainFrame* frame = OpenSession([](AppGlobals& app) {
    app.frameWidth = 1200;
    app.frameHeight = 1000;
    app.splitterPosition = 800;
  });
  ConversationTextCtrl* pane = frame->ConversationPane();
  pane->SetBounds(kBound, ConversationTextCtrl::kKeptLines);
  ChatInputCtrl* input = frame->GetChatPanel()->Input();
  frame->Raise();
  input->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == input; }, 5000));
  // Words of a few letters and spaces, as people write.
  std::string body;
  for (int word = 0; body.size() < 60 * 1024; ++word) {
    body += std::string(2 + word % 7, static_cast<char>('a' + word % 26)) + ' ';
  }
  body.resize(60 * 1024);
  std::atomic<int> sent{0};
  std::thread flood([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::string line = std::to_string(i) + " " + body;
      if (SendChatText(bob_->app, kWorkerLock, vqString(line.c_str())) != ChatSendResult::kSent) {
        return;
      }
      ++sent;
    }
    // A short line last: the pane shows it once it has shown every line before it.
    if (SendChatText(bob_->app, kWorkerLock, vqString("the end")) == ChatSendResult::kSent) ++sent;
  });
  // The last lines only: the whole text of the pane is too long to read at every turn.
  auto shownToTheEnd = [&] {
    const int lines = pane->GetNumberOfLines();
    return lines >= 4 && pane->GetLineText(lines - 4) == "bob Says>" &&
           pane->GetLineText(lines - 3) == "the end" && pane->GetLineText(lines - 2).empty();
  };
  int typed = 0;
  const auto started = std::chrono::steady_clock::now();
  const int64_t gapMs = LongestEventLoopGapMs([&] {
    wxUIActionSimulator keyboard;
    auto nextKey = std::chrono::steady_clock::now();
    // Far more than the flood takes under a sanitizer on a loaded machine (about 40 s).
    EXPECT_TRUE(PumpUntil([&] {
      if (std::chrono::steady_clock::now() >= nextKey) {
        keyboard.Char('k');
        ++typed;
        nextKey = std::chrono::steady_clock::now() + std::chrono::milliseconds(kKeyEveryMs);
      }
      return shownToTheEnd();
    }, 100000)) << sent.load() << " lines sent, the pane's last line: "
                << pane->GetLineText(pane->GetNumberOfLines() - 2).Left(40);
  });
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started).count();
  flood.join();
  EXPECT_EQ(sent.load(), kLines + 1) << bob_->Conversation();
  RecordProperty("longest_gap_ms", static_cast<int>(gapMs));
  if (!kSanitizedBuild) {
    EXPECT_LT(gapMs, kLongestTurnMs) << "the flood was shown in " << tookMs << " ms";
  }
  EXPECT_TRUE(PumpUntil([&] {
    return bob_->windows.CountContaining(Kind::kStatusBar, "alice is typing a message") >=
           static_cast<size_t>(typed);
  }, 30000)) << typed << " keys typed, "
               << bob_->windows.CountContaining(Kind::kStatusBar, "alice is typing a message")
               << " notices shown";
  // The newest lines whole behind the notice, within the bound.
  const std::string text = TextBytes(pane->HeldText());
  EXPECT_LE(text.size(), kBound);
  EXPECT_EQ(text.rfind(ConversationTextCtrl::kEarlierLinesNotice, 0), 0u);
  const std::string last =
      std::to_string(kLines - 1) + " " + body + "\n\nbob Says>\nthe end\n\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.compare(text.size() - last.size(), last.size(), last), 0);
  SaveScreenshot(frame, "conversation_long_line_flood");
}

// A No to the hosting question keeps the line open and asks about the session; once the session
// has ended, only the hosting is asked about.
TEST_F(ChatSendTest, StoppingEverythingEndsTheSessionAndFreesThePort) {
  MainFrame* frame = OpenSession();
  AppGlobals& app = frame->App();
  int result = -1;
  wxTEST_DIALOG(result = frame->StopAllThreads(1, 1),
                ExpectMessageBox(ServiceStops::kHostingQuestion, "Program Message", wxID_NO),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_YES));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_EQ(app.connected.load(), 0);
  // The partner sees the sign-off from our screen name.
  EXPECT_TRUE(BobSees("alice has signed off\n")) << bob_->Conversation();
  ASSERT_TRUE(PumpUntil([&] { return bob_->app.connected.load() == 0; }, 30000));

  wxTEST_DIALOG(result = frame->StopAllThreads(1, 1),
                ExpectMessageBox(ServiceStops::kHostingQuestion, "Program Message", wxID_YES));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(app.hosting.load(), 0);
  // The port is free for the next hosting.
  PressHost(frame);
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_EQ(frame->StopSppcServer(1, 0), 1);
}

// Stopping the host leaves the live session to its receive thread, still connected: the stop of
// everything goes on to ask about the session, and a No keeps it going.
TEST_F(ChatSendTest, AYesToTheHostingQuestionStillAsksAboutTheSession) {
  MainFrame* frame = OpenSession();
  AppGlobals& app = frame->App();
  int result = -1;
  wxTEST_DIALOG(result = frame->StopAllThreads(1, 1),
                ExpectMessageBox(ServiceStops::kHostingQuestion, "Program Message", wxID_YES),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(app.hosting.load(), 0);
  EXPECT_EQ(app.connected.load(), 1);
  frame->GetChatPanel()->Input()->SetValue("after the host stopped");
  PressSend(frame);
  EXPECT_TRUE(BobSees("alice Says>\nafter the host stopped\n\n")) << bob_->Conversation();
  EXPECT_TRUE(InputEmpties(frame)) << Input(frame);
}

}  // namespace
