// The chat panel's Stats, ChatRoom and Config buttons and the Edit menu's commands show their
// windows; End ends a session that the frame joined as a client of a host in this process
// (127.0.0.1), on both sides.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/config_panel.h"
#include "dialogs/config_panel_ids.h"
#include "dialogs/connect_panel.h"
#include "dialogs/ext_apps_dialog.h"
#include "dialogs/online_stats_dialog.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/service_stops.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/host_line_helper.h"

namespace {

constexpr int kShownWaitMs = 10000;
constexpr int kSessionWaitMs = 30000;  // generous: a loaded machine

// The buttons are pressed by sending their commands, so no mouse or focus is involved. A command
// that opens a modal dialog returns only after the dialog closes, which is why LookThenClose has
// to be called before it.
class SessionWindowsTest : public GuiTest {
 protected:
  MainFrame* Open() {
    MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
      app.authTimeout = 20;
      app.sessionTimeout = 20;
      app.enableAudio = 0;
    });
    RouteMessageBoxes();
    return frame;
  }
  static void Press(wxButton* button) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(button, nullptr);
    SendCommand(button, button->GetId(), wxEVT_BUTTON);
  }
  // Once `dialog` is on the screen inside the modal run a command starts, notes that it is modal,
  // runs `look` and presses the dialog's `closeId` button, which ends the run.
  static void LookThenClose(wxDialog* dialog, int closeId, bool& sawModal,
                            const std::function<void()>& look) {
    sawModal = false;
    // The callback runs after this function has returned. It therefore copies `look`, whose
    // argument may be a temporary, but keeps a reference to `sawModal`, which the caller must keep
    // alive until the modal run is over.
    dialog->CallAfter([dialog, closeId, &sawModal, look] {
      // Not fatal on purpose: leaving the callback early would skip the close command below, and
      // the modal run would never end.
      EXPECT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }, kShownWaitMs));
      sawModal = dialog->IsModal();
      look();
      SendCommand(dialog, closeId, wxEVT_BUTTON);
    });
  }
  static std::string Conversation(MainFrame* frame) {
    // What the pane holds, its text still waiting to be shown included.
    return frame->ConversationPane()->HeldText().utf8_string();
  }
};

TEST_F(SessionWindowsTest, StatsRefreshesTheStatisticsAndShowsThemModally) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  OnlineStatsDialog* stats = frame->GetStatsDialog();
  ASSERT_NE(stats, nullptr);
  stats->Text()->SetValue("stale text\n");
  // Only the state says that the frame is hosting; no line is opened. The statistics are built
  // from these values.
  app.hosting = 1;
  app.chatPort = 4321;
  // The shared text brings its own newline, which is why the port number starts a new line in the
  // expected text.
  app.SetShared(app.sessionServerText, "127.0.0.1\n");

  bool sawModal = false;
  wxString shown;
  LookThenClose(stats, kOnlineStatsCloseId, sawModal, [&] {
    shown = stats->Text()->GetValue();
    SaveScreenshot(stats, "stats_from_button");
  });
  Press(frame->GetChatPanel()->StatsButton());
  app.hosting = 0;
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(stats->IsShown());
  EXPECT_TRUE(shown.StartsWith("You are configured as chat server\n127.0.0.1\nPort Number: 4321\n"))
      << shown;
  // Checked apart from the start of the text, because old text left behind the new would still
  // pass StartsWith.
  EXPECT_FALSE(shown.Contains("stale text")) << shown;
}

TEST_F(SessionWindowsTest, ChatRoomShowsItsPanelOnlyWhileNoSessionRuns) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  ChatRoomConnectPanel* room = frame->GetChatRoomPanel();
  ASSERT_NE(room, nullptr);
  wxButton* button = frame->GetChatPanel()->ChatRoomButton();
  ASSERT_NE(button, nullptr);

  struct Case {
    int hosting, connected, chatRoomMode;
    const char* refusal;
  };
  // With a session connected, chatRoomMode picks the wording: 0 names a chat session, 1 a chatroom
  // session.
  const Case cases[] = {
      {1, 0, 0, "You must end this host session before connecting\n  "},
      {0, 1, 0, "You must end this chat session before connecting\n  "},
      {0, 1, 1, "You must end this chatroom session before connecting\n  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    app.hosting = c.hosting;
    app.connected = c.connected;
    app.chatRoomMode = c.chatRoomMode;
    wxTEST_DIALOG(Press(button), ExpectMessageBox(c.refusal));
    PumpFor(20);
    EXPECT_FALSE(room->IsShown());
  }
  // The refusals depend on these flags alone, so all three must be cleared before the panel can
  // open.
  app.hosting = 0;
  app.connected = 0;
  app.chatRoomMode = 0;

  // With nothing running the panel shows, filled from the state, without a screen-name prompt.
  app.roomPort = 50123;
  {
    // A hook with no expectations reports any modal dialog that opens. The block ends its life
    // right after the press, so it does not affect what follows.
    wxTestingModalHook noBox(__FILE__, __LINE__);
    Press(button);
    noBox.CheckUnmetExpectations();
  }
  ASSERT_TRUE(PumpUntil([room] { return room->IsShownOnScreen(); }, kShownWaitMs));
  EXPECT_EQ(room->portText->GetValue(), "50123");
  SaveScreenshot(room, "chatroom_panel_from_button");
  room->Hide();
}

TEST_F(SessionWindowsTest, ConfigPreferencesAndApplicationsShowTheirDialogsModally) {
  MainFrame* frame = Open();
  ConfigPanel* config = frame->GetConfigPanel();
  ExtAppsDialog* apps = frame->GetExtAppsDialog();
  ASSERT_NE(config, nullptr);
  ASSERT_NE(apps, nullptr);
  // Set after the panel already exists, so finding 2345 in its field shows that the panel loads
  // the state when it is shown, not only when it is created.
  frame->App().chatPort = 2345;

  // One way to open a dialog: who sends which command, the dialog expected, and the button that
  // ends its run. A null screenshot takes none, as for the second way into the configuration.
  struct Case {
    const char* name;
    wxWindow* sender;
    int commandId;
    wxEventType type;
    wxDialog* dialog;
    int closeId;
    const char* screenshot;
  };
  wxButton* configButton = frame->GetChatPanel()->ConfigButton();
  ASSERT_NE(configButton, nullptr);
  const Case cases[] = {
      {"Config button", configButton, configButton->GetId(), wxEVT_BUTTON, config,
       kConfigCloseId, "config_panel_from_button"},
      {"Preferences", frame, ID_PREFERENCES, wxEVT_MENU, config, kConfigCloseId, nullptr},
      {"Applications", frame, ID_APPLICATIONS, wxEVT_MENU, apps, kExtAppsCloseId,
       "ext_apps_from_menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool sawModal = false;
    // Shows that the callback really ran; otherwise the checks inside it could be skipped without
    // a failure.
    bool looked = false;
    LookThenClose(c.dialog, c.closeId, sawModal, [&] {
      looked = true;
      if (c.dialog == config) {
        EXPECT_EQ(config->PortField()->GetValue(), "2345");
      }
      if (c.screenshot != nullptr) SaveScreenshot(c.dialog, c.screenshot);
    });
    EXPECT_TRUE(SendCommand(c.sender, c.commandId, c.type));
    EXPECT_TRUE(looked);
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(c.dialog->IsShown());
  }
}

// The frame joins a host's line through its connect panel, as the user does.
TEST_F(SessionWindowsTest, EndAsAClientEndsTheSessionOnBothSidesOnlyOnYes) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  ConnectPanel* connect = frame->GetConnectPanel();
  ASSERT_NE(connect, nullptr);
  connect->ShowPanel();
  ASSERT_TRUE(PumpUntil([connect] { return connect->IsShownOnScreen(); }, kShownWaitMs));
  connect->NameField()->SetValue("the host");
  connect->AddressField()->SetValue(kLoopback);
  // The port comes from the host's line, which is already open, so the frame connects to this
  // test's own host.
  connect->PortField()->SetValue(wxString::Format("%d", line.port));
  connect->KeyField()->SetValue(kTestKey);
  ASSERT_TRUE(SendCommand(connect, kConnectButtonId, wxEVT_BUTTON));  // returns after the wait
  ASSERT_EQ(app.connected.load(), 1);
  ASSERT_TRUE(PumpUntil([&] { return app.receiveThreadRunning.load() == 1; }, kSessionWaitMs));
  // Both sides must have the session before End is pressed; otherwise the checks after No would
  // say nothing about the host.
  ASSERT_TRUE(PumpUntil([&] { return line.host.app.connected.load() == 1; }, kSessionWaitMs));

  wxButton* end = frame->GetChatPanel()->EndButton();
  const std::string before = Conversation(frame);
  wxTEST_DIALOG(Press(end),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  // Gives a wrongly started shutdown time to show on either side before the state is checked.
  PumpFor(100);
  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_EQ(app.receiveThreadRunning.load(), 1);
  EXPECT_EQ(line.host.app.connected.load(), 1);
  EXPECT_EQ(Conversation(frame), before);

  wxTEST_DIALOG(Press(end),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_YES));
  EXPECT_EQ(app.connected.load(), 0);
  // Read without pumping: by the time the button's command returns, the receive thread has already
  // finished.
  EXPECT_EQ(app.receiveThreadRunning.load(), 0);
  EXPECT_EQ(app.hosting.load(), 0);
  const std::string conversation = Conversation(frame);
  const std::string ended = "All chat client services have been shutdown\n";
  // Only the tail is compared. The length test comes first because the subtraction is unsigned: a
  // pane shorter than the 44 characters expected would wrap to a huge offset and make compare
  // throw. With 50 characters, the comparison starts at 6.
  EXPECT_TRUE(conversation.size() >= ended.size() &&
              conversation.compare(conversation.size() - ended.size(), ended.size(), ended) == 0)
      << conversation;
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "All chat client services have been shutdown");
  // The host sees the session end and keeps its line open for the next client.
  EXPECT_TRUE(line.host.WaitForSessionEnd());
  // Ending the client's session must not take the host's server down with it.
  EXPECT_TRUE(line.ServerRunning());
}

}  // namespace
