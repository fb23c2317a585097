// The Invitation panel sending mail: to a real SMTP server on 127.0.0.1, with a wrong password, to
// a listener that never greets (cancelled in the event window), and while an earlier run still
// holds the mail slot.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "cancel_inside_wait.h"
#include "dialogs/event_window.h"
#include "dialogs/invitation_panel.h"
#include "invitation_panel_helper.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/mail/mail_stop.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/smtp_server_fixture.h"
#include "tests/sessions/session_test_helper.h"
#include "windows_common/toolkit_text.h"

namespace {

using Lines = std::vector<std::string>;
// A failed send ends with this text: it is the last line of the event window, and in the status
// window it follows a ": ".
const char kNotSent[] = "The email invitation was not sent";

// OpenFrame() has to come first, as it sets the three pointers the other helpers use. Send runs
// its whole wait inside the button handler, so a test that must act during the wait needs another
// thread or a callback.
class InvitationMailTest : public GuiTest {
 protected:
  // A frame that mails through 127.0.0.1 at `port` as alice, with the list open.
  void OpenFrame(int port, const std::function<void(AppGlobals&)>& adjust = nullptr) {
    // The list is opened first and `adjust` runs last. A test can therefore store recipients in
    // the open list and override any of the settings made here.
    frame = OpenScratchFrame([&](AppGlobals& app) {
      OpenInviteList(app);
      app.mailServer = "127.0.0.1";
      app.mailPort = port;
      app.returnAddress = "alice@example.test";
      app.screenName = "alice";
      app.smtpTimeout = 10;
      if (adjust) adjust(app);
    });
    panel = frame->GetInvitationPanel();
    events = frame->GetEventWindow();
    ASSERT_NE(events, nullptr);
    panel->Show(true);
    ASSERT_TRUE(PumpUntil([this] { return panel->IsShownOnScreen(); }));
  }

  // Presses Send; returns when its handler has (the whole wait runs inside it).
  void PressSend() { ASSERT_TRUE(Press(panel, kInvitationSendId)); }

  // Only lines closed by a line feed count: "a\nb\nc" gives "a" and "b", and an empty window gives
  // no lines at all.
  Lines EventLines() const {
    Lines lines;
    const std::string text = TextBytes(events->Text()->GetValue());
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  // Pumps events until the text is there, since a report may reach the status window after the
  // handler has returned.
  bool StatusHolds(const std::string& part) {
    return PumpUntil([this, &part] {
      return TextBytes(frame->StatusWindowText()->GetValue()).find(part) != std::string::npos;
    });
  }

  bool MailSlotEmpty() {
    return !HasThreadRun(*frame->App().sessions, frame->App().sessions->sendmailThreadRecord);
  }

  MainFrame* frame = nullptr;
  InvitationPanel* panel = nullptr;
  EventWindow* events = nullptr;
};

// The server must be started before a test asks for its port. TearDown() runs even when SetUp()
// skips or fails, so Stop() is also reached for a server that never started.
class InvitationServerTest : public InvitationMailTest {
 protected:
  void SetUp() override {
    if (!SmtpTestServer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    // The base class goes first, so the server is still there while the frame's side is taken
    // down.
    InvitationMailTest::TearDown();
    server.Stop();
  }

  SmtpTestServer server;
};

TEST_F(InvitationServerTest, SendsTheMessageAsTypedAndStoresATypedRecipientWithTheSendNickname) {
  OpenFrame(server.Port(),
            [](AppGlobals& app) { StoreRecipient(app, "Anne", "anne-marie@example.test"); });
  // A line with a single dot ends the message in SMTP, so the sender has to double leading dots
  // and the server takes one away. Text that arrives unchanged, with "." and "..x" intact, shows
  // that both happened and nothing was cut off.
  panel->MessageText()->SetValue("Hello\n.\n..x");
  // With an empty nickname, Send stores the address under "Quorin Client"; the Add button uses
  // "QuorinClient" instead.
  TypeEntry(panel, "", "ann@example.test");
  PressSend();

  ASSERT_TRUE(server.HasMessage(0)) << TextBytes(events->Text()->GetValue());
  EXPECT_EQ(server.MessageFrom(0), "alice@example.test");
  EXPECT_EQ(server.MessageTo(0), "ann@example.test");
  const std::string data = server.MessageData(0);
  EXPECT_NE(data.find("\r\nSubject: Quorin Invitation from alice\r\n\r\nHello\r\n.\r\n..x"),
            std::string::npos)
      << data;
  // The typed text has bare line feeds. A doubled carriage return would mean one line end was
  // converted twice, and the loop below catches one that was not converted at all.
  EXPECT_EQ(data.find("\r\r\n"), std::string::npos) << data;
  for (size_t at = data.find('\n'); at != std::string::npos; at = data.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && data[at - 1] == '\r') << "a bare line feed at " << at;
  }
  // Success hides both windows; a failed send leaves the event window open so that its lines can
  // be read.
  EXPECT_FALSE(events->IsShown());
  EXPECT_FALSE(panel->IsShown());
  EXPECT_TRUE(MailSlotEmpty());
  EXPECT_EQ(StoredLines(frame->App()),
            Lines({"Anne - anne-marie@example.test", "Quorin Client - ann@example.test"}));
  EXPECT_TRUE(StatusHolds(": Connecting to mail server 127.0.0.1"));

  // Nothing typed: the selected line's whole stored address.
  ASSERT_TRUE(SelectLine(panel, "Anne - anne-marie@example.test"));
  // The panel hid itself after the first send. This still works because Press() hands the event
  // straight to the button, which need not be visible.
  PressSend();
  ASSERT_TRUE(server.HasMessage(1)) << TextBytes(events->Text()->GetValue());
  EXPECT_EQ(server.MessageTo(1), "anne-marie@example.test");
}

TEST_F(InvitationServerTest, AWrongPasswordLeavesTheEventWindowWithTheFailure) {
  OpenFrame(server.Port(), [](AppGlobals& app) {
    // The user name is the one the server knows, so the refusal can come from the password alone.
    app.SetShared(app.smtpUserName, SmtpTestServer::kUser);
    app.SetShared(app.smtpPassword, "not the password");
    StoreRecipient(app, "Bob", "bob@example.test");
  });
  ASSERT_TRUE(SelectLine(panel, "Bob - bob@example.test"));
  PressSend();

  EXPECT_TRUE(events->IsShown());
  const Lines lines = EventLines();
  ASSERT_FALSE(lines.empty());
  // The first and last lines frame the run; what the server's refusal adds between them is left
  // open.
  EXPECT_EQ(lines.front(), "Connecting to mail server 127.0.0.1");
  EXPECT_EQ(lines.back(), kNotSent);
  EXPECT_EQ(frame->App().smtpAuth.load(), 1);
  // Messages are counted from 0, so the absence of number 0 means that none arrived.
  EXPECT_FALSE(server.HasMessage(0));
  EXPECT_TRUE(MailSlotEmpty());
  EXPECT_TRUE(StatusHolds(std::string(": ") + kNotSent));

  // Cancel on the idle window clears and hides it.
  ASSERT_TRUE(SendCommand(events, kEventCancelId, wxEVT_BUTTON));
  EXPECT_FALSE(events->IsShown());
  EXPECT_TRUE(EventLines().empty());
}

TEST_F(InvitationMailTest, CancelStopsAMailToAServerThatNeverGreets) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  // Starts at -1, which no accepted socket has, so a value of 0 or more tells the GUI thread that
  // the connection stands. It is atomic because the acceptor thread writes it while the wait reads
  // it.
  std::atomic<int> accepted{-1};
  // Accept() blocks, and the GUI thread will be busy inside Send, so it needs its own thread. The
  // lambda refers to locals of this test, hence the join below.
  std::thread acceptor([&] { accepted = listener.Accept(); });
  OpenFrame(port);
  TypeEntry(panel, "Ann", "ann@example.test");

  // Cancel once the listener holds the connection.
  const double seconds = SecondsFromCancelToReturn(
      [&] { return accepted.load() >= 0; },
      [&] { SendCommand(events, kEventCancelId, wxEVT_BUTTON); }, [&] { PressSend(); });
  acceptor.join();

  EXPECT_LT(seconds, kPromptSeconds) << "the handler returns promptly after the cancel";
  EXPECT_TRUE(events->IsShown());
  const Lines lines = EventLines();
  // Must be an ASSERT: with fewer than two lines, the unsigned `size() - 2` would wrap round and
  // index far outside the vector.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "The current request was canceled");
  EXPECT_EQ(lines.back(), kNotSent);
  EXPECT_TRUE(MailSlotEmpty());
  // Seen from the listener's end: the cancelled run must have closed its connection, not just
  // given up waiting.
  EXPECT_TRUE(PartnerSeesClose(accepted.load()));
  EXPECT_TRUE(StatusHolds("The send mail thread was stopped"));
  EXPECT_TRUE(StatusHolds(": The current request was canceled\r\n"));
}

TEST_F(InvitationMailTest, ARunStillHoldingTheMailSlotRefusesTheStart) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  OpenFrame(port);
  AppGlobals& app = frame->App();
  // An earlier mail that still waits for its greeting.
  app.SetShared(app.inviteRecipient, "first@example.test");
  SessionObjects& sessions = *app.sessions;
  // Starts the run directly, without the panel. The connection completes in the listener's
  // backlog, but nobody accepts or greets it, so the run keeps waiting and holds the slot.
  ASSERT_EQ(StartThreadRun(sessions, sessions.sendmailThread, sessions.sendmailThreadRecord),
            kThreadNoError);
  // Kept for the comparison below: a refused start must neither replace nor clear the record of
  // the run in progress.
  vqThreadRecord* const held = sessions.sendmailThreadRecord;

  TypeEntry(panel, "Ann", "ann@example.test");
  wxTEST_DIALOG(PressSend(),
                ExpectMessageBox(wxString("Could not send email invitation.\n Error starting "
                                          "sendmail thread.\n  ")));
  EXPECT_TRUE(StatusHolds(": Error starting sendmail thread"));
  EXPECT_FALSE(events->IsShown()) << "no wait started";
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(sessions.sendmailThreadRecord, held) << "the earlier run keeps its slot";
  // Ends the waiting run while the frame and the listener still exist.
  EXPECT_EQ(StopSendmailThread(app, 1), 1);
}

}  // namespace
