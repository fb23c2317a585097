// The chat panel's session buttons: the refusals, the screen-name prompt before a connect, and
// End on a hosted line with a partner connected in this process over 127.0.0.1.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <thread>

#include "app/app_globals.h"
#include "dialogs/invitation_panel.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/service_stops.h"
#include "sessions/chat/server_stop.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/host_line_helper.h"

namespace {

constexpr const char* kHostAgain =
    "You have ended your chat host session.\n Would you like to host another chat session?";

class SessionButtonsTest : public GuiTest {
 protected:
  MainFrame* Open(int port = 0) {
    MainFrame* frame = OpenScratchFrame([port](AppGlobals& app) {
      if (port != 0) PrepareHosting(app, port);
    });
    frame->GetChatPanel()->SetListenHost(kLoopback);
    RouteMessageBoxes();
    return frame;
  }
  static void Press(wxButton* button) {
    ASSERT_NE(button, nullptr);
    SendCommand(button, button->GetId(), wxEVT_BUTTON);
    PumpFor(20);
  }
  static std::string Conversation(MainFrame* frame) {
    // What the pane holds, its text still waiting to be shown included.
    return frame->ConversationPane()->HeldText().utf8_string();
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
  // Connects a partner to the frame's line and waits until the frame has the session.
  static void ConnectPartner(MainFrame* frame, ChatPartner& partner) {
    ASSERT_TRUE(partner.StartConnect());
    ASSERT_TRUE(PumpUntil([&] { return partner.ConnectResult() != -99; }, 60000));
    ASSERT_EQ(partner.ConnectResult(), 0) << partner.Conversation();
    AppGlobals& app = frame->App();
    ASSERT_TRUE(PumpUntil(
        [&] { return app.connected.load() == 1 && app.receiveThreadRunning.load() == 1; }, 30000));
  }
};

TEST_F(SessionButtonsTest, ConnectAndChatRoomRefuseASessionAndConnectAsksForAName) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  ChatPanel* panel = frame->GetChatPanel();

  app.hosting = 1;
  wxTEST_DIALOG(Press(panel->ConnectButton()),
                ExpectMessageBox("You must end this host session before connecting\n  "));
  app.hosting = 0;
  app.connected = 1;
  app.chatRoomMode = 1;
  wxTEST_DIALOG(Press(panel->ChatRoomButton()),
                ExpectMessageBox("You must end this chatroom session before connecting\n  "));
  app.chatRoomMode = 0;
  wxTEST_DIALOG(Press(panel->ConnectButton()),
                ExpectMessageBox("You must end this chat session before connecting\n  "));
  app.connected = 0;

  // The built-in name asks first; a cancel keeps it.
  wxTEST_DIALOG(Press(panel->ConnectButton()), AnswerScreenName("", wxID_CANCEL));
  EXPECT_STREQ(app.CopyShared(app.screenName).c_str(), kBuiltInScreenName);

  wxTEST_DIALOG(Press(panel->InviteButton()),
                ExpectMessageBox("You are not currently hosting a chat session\n  "));
}

TEST_F(SessionButtonsTest, EndOnAHostedLineKeepsOrClosesTheLineAsAnswered) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = Open(port);
  AppGlobals& app = frame->App();
  ChatPanel* panel = frame->GetChatPanel();
  wxTEST_DIALOG(Press(panel->HostButton()), AnswerScreenName("alice"));
  ASSERT_EQ(app.hosting.load(), 1);
  // Invite fills the invitation panel's whole text each time and shows it.
  InvitationPanel* invitation = frame->GetInvitationPanel();
  ASSERT_NE(invitation, nullptr);
  invitation->MessageText()->SetValue("old text\n");
  Press(panel->InviteButton());
  Press(panel->InviteButton());
  const std::string invite = invitation->MessageText()->GetValue().utf8_string();
  EXPECT_TRUE(invitation->IsShown());
  EXPECT_EQ(invite.find("old text"), std::string::npos) << invite;
  const size_t first = invite.find("This is an invitation to join the alice chat session\n");
  EXPECT_NE(first, std::string::npos) << invite;
  EXPECT_EQ(invite.find("This is an invitation", first + 1), std::string::npos) << invite;
  EXPECT_NE(invite.find("Port Number: " + std::to_string(port) + "\n"), std::string::npos);
  invitation->Show(false);

  const std::string serverOpen = std::string("Chat server open on host ") +
                                 app.CopyShared(app.sessionServerText).c_str() +
                                 "Listening on port " + std::to_string(port) + "\n\n";

  // Close the session, host again: the partner's session ends, the line keeps listening.
  {
    ChatPartner bob(app, port);
    ConnectPartner(frame, bob);
    wxTEST_DIALOG(Press(panel->EndButton()),
                  ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_YES),
                  ExpectMessageBox(kHostAgain, "Program Message", wxID_YES));
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_EQ(app.hosting.load(), 1);
    EXPECT_TRUE(EndsWith(Conversation(frame), serverOpen)) << Conversation(frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Hosting chat Session");
    ASSERT_TRUE(PumpUntil([&] { return bob.app.connected.load() == 0; }, 30000));
  }

  // The next partner gets a session; this time the line closes.
  {
    ChatPartner carol(app, port);
    ConnectPartner(frame, carol);
    wxTEST_DIALOG(Press(panel->EndButton()),
                  ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_YES),
                  ExpectMessageBox(kHostAgain, "Program Message", wxID_NO));
    EXPECT_EQ(app.hosting.load(), 0);
    EXPECT_EQ(app.connected.load(), 0);
    EXPECT_TRUE(EndsWith(Conversation(frame), "All chat services have been shutdown\n"))
        << Conversation(frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "All chat services have been shutdown");
    ASSERT_TRUE(PumpUntil([&] { return carol.app.connected.load() == 0; }, 30000));
  }
  PumpFor(200);
  SaveScreenshot(frame, "frame_after_end");

  // The port is free again: the line opens there at once.
  Press(panel->HostButton());
  EXPECT_EQ(app.hosting.load(), 1);
  EXPECT_EQ(StopChatServer(app, 1), 1);
}

// Notes every modal box as it opens and answers it with OK.
class NoteBoxes : public wxModalDialogHook {
 public:
  explicit NoteBoxes(std::function<void(wxDialog*)> note) : note_(std::move(note)) { Register(); }
  ~NoteBoxes() override { Unregister(); }

 protected:
  int Enter(wxDialog* dialog) override {
    note_(dialog);
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> note_;
};

// A box a worker posts opens from the event loop, never half way through another handler: End
// writes its lines through the same queue and returns before the box opens.
TEST_F(SessionButtonsTest, AWorkersBoxOpensOnlyOnceEndHasReturned) {
  MainFrame* frame = Open();
  std::thread worker([frame] { frame->ShowMessage("A worker's message"); });
  worker.join();
  bool endReturned = false;
  int boxes = 0;
  bool openedAfterEnd = false;
  wxString shown;
  NoteBoxes note([&](wxDialog* dialog) {
    ++boxes;
    openedAfterEnd = endReturned;
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) shown = box->GetMessage();
  });
  SendCommand(frame->GetChatPanel()->EndButton(), ID_END, wxEVT_BUTTON);
  endReturned = true;
  EXPECT_TRUE(EndsWith(Conversation(frame), "services have been shutdown\n"))
      << Conversation(frame);
  ASSERT_TRUE(PumpUntil([&] { return boxes == 1; }));
  EXPECT_TRUE(openedAfterEnd);
  EXPECT_EQ(shown, "A worker's message");
}

}  // namespace
