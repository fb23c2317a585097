// The chatroom connection dialog on a real frame, against the test chatroom server on 127.0.0.1:
// what it shows, what it refuses, what it stores (state, configuration file, credential file) and
// how the log-on ends (connected, refused, cancelled).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/arrstr.h>
#include <wx/testing.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/credential_files.h"
#include "app/sealed_string.h"
#include "cancel_inside_wait.h"
#include "credential_frame_test.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/event_window.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "sessions/control/session_objects.h"
#include "support/crypto/cipher_error.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/gui_test.h"
#include "tests/common/std_text.h"
#include "windows_common/program_message_box.h"

namespace {

constexpr const char* kAlicePassword = "alice's password";
constexpr const char* kRoomNotConnected = "The chatroom client was not connected";

// The fixture's server knows two accounts from the start, but it runs only in the tests that call
// Start. Tests of refusals and of the dialog's looks never need it.
class ChatRoomPanelTest : public CredentialFrameTest {
 protected:
  void SetUp() override {
    server_.AddAccount("alice", kAlicePassword);
    server_.AddAccount("bob", "bob's password");
  }

  // Opens the frame and remembers its panel, so it has to come before Fill, ConnectAs or any use
  // of panel_. The timeout is set before `adjust` runs, which lets a test put in its own value.
  MainFrame* OpenFrame(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    MainFrame* frame = OpenCredentialFrame([&](AppGlobals& app) {
      app.sessionTimeout = 10;
      if (adjust) adjust(app);
    });
    panel_ = frame->GetChatRoomPanel();
    return frame;
  }

  void Fill(const wxString& user, const wxString& password, const wxString& host,
            const wxString& port, bool remember) {
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields sets off no
    // handler.
    panel_->userNameText->ChangeValue(user);
    panel_->passwordText->ChangeValue(password);
    panel_->hostText->ChangeValue(host);
    panel_->portText->ChangeValue(port);
    panel_->rememberCheck->SetValue(remember);
  }
  // Fills the fields for the test server and presses Connect; returns when the handler has.
  void ConnectAs(const wxString& user, const wxString& password, bool remember) {
    Fill(user, password, "127.0.0.1", wxString::Format("%d", server_.Port()), remember);
    SendCommand(panel_, kChatRoomConnectId, wxEVT_BUTTON);
  }

  // The whole file as one string, so an exact comparison also catches extra keys and a changed
  // order of lines.
  std::string Ini() const { return ReadWhole(Scratch().File("quorin.ini")); }

  ChatroomServer server_;
  ChatRoomConnectPanel* panel_ = nullptr;
};

// The last `count` lines of the event window's log.
std::vector<std::string> LastEventLines(EventWindow* events, size_t count) {
  std::vector<std::string> lines;
  // The '\0' turns off wxSplit's escape character, which is a backslash by default; a backslash in
  // the log would otherwise alter the split.
  const wxArrayString all = wxSplit(events->Text()->GetValue(), '\n', '\0');
  for (const wxString& line : all) {
    if (!line.empty()) lines.push_back(line.ToStdString());
  }
  // With fewer lines than asked for, all of them are returned. Empty lines were dropped above, so
  // the newline that ends the log does not count as a line.
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - count);
  return lines;
}

// Compares green with red at one pixel inside the light instead of asking for an exact colour, so
// the shade may change without breaking the tests.
bool LightIsGreen(MainFrame* frame) {
  const wxImage image = static_cast<wxStaticBitmapBase*>(frame->GetMainStatusBar()->Light())
                            ->GetBitmap()
                            .ConvertToImage();
  return image.GetGreen(5, 4) > image.GetRed(5, 4);
}

TEST_F(ChatRoomPanelTest, TheDialogIsMadeHiddenWithItsControlsInTabOrder) {
  MainFrame* frame = OpenFrame();
  ASSERT_NE(panel_, nullptr);
  EXPECT_FALSE(panel_->IsShown());
  EXPECT_EQ(panel_->GetId(), kChatRoomPanelId);
  EXPECT_EQ(panel_->GetTitle(), "QuorinRoom Connection Panel");
  EXPECT_EQ(panel_->GetName(), "QuorinRoom Connection Panel");
  EXPECT_EQ(panel_->GetParent(), frame);
  EXPECT_TRUE(panel_->HasFlag(wxCLOSE_BOX));
  EXPECT_TRUE(panel_->passwordText->HasFlag(wxTE_PASSWORD));

  const std::vector<wxWindow*> tabOrder = {
      panel_->connectionBox, panel_->accountPrompt, panel_->userNameLabel, panel_->userNameText,
      panel_->passwordLabel, panel_->passwordText,  panel_->rememberCheck, panel_->serverPrompt,
      panel_->hostLabel,     panel_->hostText,      panel_->portLabel,     panel_->portText,
      panel_->connectButton, panel_->closeButton};
  // Children are listed in the order of their creation, which is also the default tab order in
  // wxWidgets. Creating a control elsewhere in the panel's constructor therefore changes how Tab
  // moves and fails here, static texts included.
  std::vector<wxWindow*> children(panel_->GetChildren().begin(), panel_->GetChildren().end());
  EXPECT_EQ(children, tabOrder);
  const std::vector<std::pair<wxWindow*, const char*>> labels = {
      {panel_->connectionBox, "New ChatRoom Connection"},
      {panel_->accountPrompt, "Enter your chatroom username and password"},
      {panel_->userNameLabel, "Username"},
      {panel_->passwordLabel, "Password"},
      {panel_->rememberCheck, "Remember my username and password"},
      {panel_->serverPrompt, "Enter the chatroom Internet address and port number"},
      {panel_->hostLabel, "Hostname"},
      {panel_->portLabel, "Port Number"},
      {panel_->connectButton, "Connect"},
      {panel_->closeButton, "Close"}};
  for (const auto& [control, label] : labels) EXPECT_EQ(control->GetLabel(), label);
  EXPECT_EQ(panel_->connectButton->GetId(), kChatRoomConnectId);
  EXPECT_EQ(panel_->closeButton->GetId(), kChatRoomCloseId);

  panel_->ShowPanel();
  ASSERT_TRUE(PumpUntil([&] { return panel_->IsShownOnScreen(); }));
  // Only lower bounds, because the real size depends on the theme and the font.
  EXPECT_GE(panel_->GetSize().GetWidth(), 400);
  EXPECT_GE(panel_->GetSize().GetHeight(), 340);
  SaveScreenshot(panel_, "chat_room_connect_panel");
}

TEST_F(ChatRoomPanelTest, ShowPanelFillsTheFieldsFromTheStateAndKeepsWhatIsEmpty) {
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  app.roomPort = 49153;
  app.SetShared(app.roomServer, "room.example");
  app.SetShared(app.roomUserName, "carol");
  vqString password("carol's password");
  // The state holds the password only in sealed form, so the test has to seal it as well;
  // ShowPanel opens it again for the field.
  vqByteBuffer sealed;
  ASSERT_EQ(SealString(&password, &sealed), vqCipherError::kOk);
  app.SetShared(app.roomPassword, sealed);
  app.rememberRoomUsername = 0;
  // Set against the state on purpose: the stored choice is 0, so the box must end up cleared by
  // ShowPanel and not just happen to be clear.
  panel_->rememberCheck->SetValue(true);
  panel_->ShowPanel();
  EXPECT_TRUE(panel_->IsShown());
  EXPECT_EQ(panel_->portText->GetValue(), "49153");
  EXPECT_EQ(panel_->hostText->GetValue(), "room.example");
  EXPECT_EQ(panel_->userNameText->GetValue(), "carol");
  EXPECT_EQ(panel_->passwordText->GetValue(), "carol's password");
  EXPECT_FALSE(panel_->rememberCheck->GetValue());

  // Nothing stored: the fields keep what they held.
  app.SetShared(app.roomServer, "");
  // An empty stored text means that nothing is known, so it does not wipe what the field shows.
  // The check box is different: it has no empty state and follows the stored choice each time,
  // here from off to on.
  app.SetShared(app.roomUserName, "");
  app.SetShared(app.roomPassword, vqByteBuffer());
  app.rememberRoomUsername = 1;
  panel_->ShowPanel();
  EXPECT_EQ(panel_->hostText->GetValue(), "room.example");
  EXPECT_EQ(panel_->userNameText->GetValue(), "carol");
  EXPECT_EQ(panel_->passwordText->GetValue(), "carol's password");
  EXPECT_TRUE(panel_->rememberCheck->GetValue());
}

TEST_F(ChatRoomPanelTest, ADamagedStoredPasswordIsReportedAndTheDialogStillShows) {
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  vqString password("a good password");
  vqByteBuffer sealed;
  ASSERT_EQ(SealString(&password, &sealed), vqCipherError::kOk);
  // Flips one bit in the last byte of the sealed data, which is enough for the authentication to
  // fail. The expected log entry names kTagMismatch, so the failure is reported as damage and no
  // garbled password reaches the field.
  sealed.Data()[sealed.Length() - 1] ^= 1;
  app.SetShared(app.roomPassword, sealed);
  // Text already in the field shows whether the failed opening touched it: it must still be there
  // after ShowPanel.
  panel_->passwordText->ChangeValue("typed before");
  panel_->ShowPanel();
  EXPECT_TRUE(panel_->IsShown());
  EXPECT_EQ(panel_->passwordText->GetValue(), "typed before");
  const wxString log = frame->StatusWindowText()->GetValue();
  EXPECT_NE(log.find("Error decrypting stored user password"), wxString::npos) << log;
  EXPECT_NE(log.find(CipherErrorName(vqCipherError::kTagMismatch)), wxString::npos) << log;
}

TEST_F(ChatRoomPanelTest, CloseAndTheCloseBoxOnlyHide) {
  OpenFrame();
  panel_->ShowPanel();
  SendCommand(panel_, kChatRoomCloseId, wxEVT_BUTTON);
  EXPECT_FALSE(panel_->IsShown());
  panel_->ShowPanel();
  // The event is built by hand and processed at once, as if the close box had been pressed. Since
  // it can be vetoed, the handler has to veto it: otherwise the default handling would destroy the
  // dialog, and the frame's pointer to it would be left hanging.
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, panel_->GetId());
  close.SetEventObject(panel_);
  close.SetCanVeto(true);
  panel_->ProcessWindowEvent(close);
  EXPECT_FALSE(panel_->IsShown());
  EXPECT_TRUE(close.GetVeto());
}

// Refused entries and a session that runs store nothing: not the configuration file, not the
// session key, not the sealed password.
TEST_F(ChatRoomPanelTest, RefusalsStoreNothing) {
  // The first row fails on the entries, the others have good entries and fail on the session flags
  // alone. Each expected box text ends with a newline and two blanks, which belong to the
  // comparison.
  const struct {
    const char* name;
    const char* password;
    int hosting, connected, chatRoomMode;
    const char* box;
  } cases[] = {
      {"7-byte password", "1234567", 0, 0, 0,
       "You must enter a valid encryption key for this connection\n"
       "Valid encryption keys range from 8 to 128 characters\n  "},
      {"hosting", kAlicePassword, 1, 0, 0,
       "You must end this host session before connecting\n  "},
      {"chatroom session", kAlicePassword, 0, 1, 1,
       "You must end this chatroom session before connecting\n  "},
      {"chat session", kAlicePassword, 0, 1, 0,
       "You must end this chat session before connecting\n  "},
  };
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  // Known contents beforehand make any write visible, even one that would only add a line. The
  // sealed password below serves the same purpose for the state.
  WriteWhole(Scratch().File("quorin.ini"), "QuorinRoomServer=old.example\n");
  vqString stored("stored password");
  vqByteBuffer sealed;
  ASSERT_EQ(SealString(&stored, &sealed), vqCipherError::kOk);
  app.SetShared(app.roomPassword, sealed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.hosting = c.hosting;
    app.connected = c.connected;
    app.chatRoomMode = c.chatRoomMode;
    Fill("alice", c.password, "127.0.0.1", "2000", true);
    // wxTEST_DIALOG answers the modal box in place of a user and fails the test when no box
    // appears or its text differs. Without it the box would wait for a click that never comes.
    wxTEST_DIALOG(SendCommand(panel_, kChatRoomConnectId, wxEVT_BUTTON), ExpectMessageBox(c.box));
    EXPECT_EQ(Ini(), "QuorinRoomServer=old.example\n");
    // An untouched session key still equals the default one; a connect that got past the checks
    // would have put the typed password there.
    EXPECT_EQ(Text(app.CopyShared(app.sessionKey)), Text(app.defaultSessionKey));
    const vqByteBuffer now = app.CopyShared(app.roomPassword);
    // The lengths are compared first, so std::equal never reads beyond the shorter buffer.
    EXPECT_TRUE(now.Length() == sealed.Length() &&
                std::equal(now.Data(), now.Data() + now.Length(), sealed.Data()));
    EXPECT_TRUE(app.CopyShared(app.roomUserName).IsEmpty());
  }
  // The flags were set by hand with no session behind them, so they go back to 0 before the
  // fixture takes the frame down.
  app.hosting = 0;
  app.connected = 0;
  app.chatRoomMode = 0;
}

TEST_F(ChatRoomPanelTest, ConnectingAsAliceStartsTheChatroomSessionAndRemembersTheAccount) {
  ASSERT_TRUE(server_.Start());
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  frame->SetConnectionIndicator(0, 0);
  ConnectAs("alice", kAlicePassword, true);

  EXPECT_FALSE(panel_->IsShown());
  EXPECT_FALSE(frame->GetEventWindow()->IsShown());
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Connected to chatroom session");
  EXPECT_TRUE(LightIsGreen(frame));
  EXPECT_EQ(app.chatRoomMode.load(), 1);
  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_EQ(Text(app.CopyShared(app.screenName)), "alice");
  // The account's password doubles as the session key, which is why the panel holds it to the
  // key's length limits.
  EXPECT_EQ(Text(app.CopyShared(app.sessionKey)), kAlicePassword);
  // The handler waits for the log-on thread and clears its record before it returns, so a later
  // connect finds no thread in the way.
  EXPECT_EQ(app.sessions->roomClientThreadRecord, nullptr);
  // Asks the server as well, since the flags above show only the client's view of the log-on.
  EXPECT_TRUE(server_.WaitForMembers(1));

  const std::string port = std::to_string(server_.Port());
  // The file did not exist before, so these three lines are all that a connect writes. Neither the
  // user name nor the password is among them; the account goes to crfile.dat.
  EXPECT_EQ(Ini(), "QuorinRoomServer=127.0.0.1\nQuorinRoomPortNumber=" + port +
                       "\nRememberChatRoomUsername=TRUE\n");
  EXPECT_TRUE(PathExists(Scratch().File("crfile.dat")));

  // Shown again: the account as it was stored.
  panel_->userNameText->ChangeValue("");
  panel_->passwordText->ChangeValue("");
  panel_->ShowPanel();
  EXPECT_EQ(panel_->userNameText->GetValue(), "alice");
  EXPECT_EQ(panel_->passwordText->GetValue(), kAlicePassword);
  EXPECT_EQ(panel_->portText->GetValue(), port);
}

TEST_F(ChatRoomPanelTest, AWrongPasswordLeavesNoSessionButBecomesTheSessionKey) {
  ASSERT_TRUE(server_.Start());
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  // Stands for an account remembered earlier. Connecting with the box off must delete it, even
  // though the log-on itself then fails.
  WriteWhole(Scratch().File("crfile.dat"), "an older account");
  ConnectAs("alice", "not alice's password", false);

  EventWindow* events = frame->GetEventWindow();
  EXPECT_TRUE(events->IsShown());
  EXPECT_EQ(LastEventLines(events, 1), std::vector<std::string>{kRoomNotConnected});
  EXPECT_FALSE(LightIsGreen(frame));
  EXPECT_EQ(app.connected.load(), 0);
  EXPECT_EQ(app.chatRoomMode.load(), 0);
  EXPECT_EQ(app.sessions->roomClientThreadRecord, nullptr);
  // The typed password is stored as the session key before the outcome is known, and a failed
  // log-on does not put the old key back.
  EXPECT_EQ(Text(app.CopyShared(app.sessionKey)), "not alice's password");
  // Remember off: the credential file goes, the choice is written.
  EXPECT_FALSE(PathExists(Scratch().File("crfile.dat")));
  EXPECT_NE(Ini().find("RememberChatRoomUsername=FALSE\n"), std::string::npos);
}

// A Cancel that reaches the chatroom client after it handed its session over changes nothing:
// the session is live, the light green, and no line says the request was canceled.
TEST_F(ChatRoomPanelTest, ACancelAfterTheHandOverLeavesTheSessionLive) {
  ASSERT_TRUE(server_.Start());
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  EventWindow* events = frame->GetEventWindow();
  std::atomic<bool> paused{false};
  // The hook runs in the client's thread right after the session is handed over and holds it
  // there, so the cancel is sure to land in the short time between the hand-over and the end of
  // the run.
  app.sessions->roomClientThread.afterHandOver = HoldUntilCancelled(paused);
  Fill("alice", kAlicePassword, "127.0.0.1", wxString::Format("%d", server_.Port()), false);
  (void)SecondsFromCancelToReturn(
      [&] { return paused.load(); }, [&] { SendCommand(events, kEventCancelId, wxEVT_BUTTON); },
      [&] { SendCommand(panel_, kChatRoomConnectId, wxEVT_BUTTON); });
  // The hook refers to the local `paused`, so it must be gone before this function returns.
  app.sessions->roomClientThread.afterHandOver = nullptr;

  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_EQ(app.chatRoomMode.load(), 1);
  EXPECT_TRUE(LightIsGreen(frame));
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Connected to chatroom session");
  EXPECT_FALSE(events->IsShown());
  EXPECT_EQ(app.sessions->roomClientThreadRecord, nullptr);
  EXPECT_TRUE(server_.WaitForMembers(1));
  // Lets events still in the queue run first; a late "canceled" line would otherwise arrive after
  // the log was read and be missed.
  PumpFor(100);
  const wxString log = frame->StatusWindowText()->GetValue();
  EXPECT_FALSE(log.Contains("canceled")) << log;
  EXPECT_FALSE(log.Contains(kRoomNotConnected)) << log;
}

TEST_F(ChatRoomPanelTest, CancelDuringASilentLogOnStopsTheRunPromptly) {
  RoomServerSettings settings;
  // This server takes the connection and then sends nothing, so the client is stuck waiting for
  // the banner. No account is needed, as the log-on never gets as far as a user name.
  settings.faultStep = RoomStep::kBanner;
  settings.fault = RoomFault::kSilent;
  ChatroomServer silent(settings);
  ASSERT_TRUE(silent.Start());
  MainFrame* frame = OpenFrame();
  AppGlobals& app = frame->App();
  EventWindow* events = frame->GetEventWindow();
  Fill("alice", kAlicePassword, "127.0.0.1", wxString::Format("%d", silent.Port()), false);
  // Cancel once the server has the connection; Connect returns once the cancel has stopped the run.
  const double seconds = SecondsFromCancelToReturn(
      [&] { return silent.Accepted() != 0; },
      [&] { SendCommand(events, kEventCancelId, wxEVT_BUTTON); },
      [&] { SendCommand(panel_, kChatRoomConnectId, wxEVT_BUTTON); });
  // Measured from the cancel, not from the press of Connect, so a slow start of the connection
  // does not count against the limit.
  EXPECT_LT(seconds, 5.0);

  EXPECT_TRUE(events->IsShown());
  // The order matters: first the line for the cancel, then the general one for the failed connect.
  // After a refused password only the second is expected at the end.
  EXPECT_EQ(LastEventLines(events, 2),
            (std::vector<std::string>{"The current request was canceled", kRoomNotConnected}));
  EXPECT_FALSE(LightIsGreen(frame));
  EXPECT_EQ(app.sessions->roomClientThreadRecord, nullptr);
  EXPECT_EQ(app.connected.load(), 0);
  // The cancelled run must also close its socket, which only the server can confirm; it gets up to
  // 5000 ms to notice.
  EXPECT_TRUE(silent.WaitForNoConnection(5000));
}

}  // namespace
