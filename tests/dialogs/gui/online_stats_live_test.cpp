// The statistics dialog over live sessions on 127.0.0.1, both ends in this process: a hosted chat
// line with a partner in it, and a chatroom log-on whose server answers the statistics request,
// or never does.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/app_globals.h"
#include "app/credential_files.h"
#include "cancel_inside_wait.h"
#include "credential_frame_test.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/online_stats_dialog.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "sessions/chat/server_stop.h"
#include "tests/common/chatroom_server.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/host_line_helper.h"
#include "windows_common/program_message_box.h"

namespace {

constexpr char kFileSharingOff[] = "\nFile sharing has been disabled on this host\n";
constexpr int kLogOnSeconds = 20;  // each wait of the log-on: generous on a loaded machine

std::string Utf8(const wxString& text) { return text.utf8_string(); }

class OnlineStatsLiveTest : public CredentialFrameTest {
 protected:
  // A frame with file sharing off (a fixed transfer part); `adjust` may change more.
  MainFrame* OpenFrame(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    MainFrame* frame = OpenCredentialFrame([&](AppGlobals& app) {
      app.allowUploads = 0;
      if (adjust) adjust(app);
    });
    stats_ = frame->GetStatsDialog();
    return frame;
  }

  // Logs the frame on to `server` as alice through the chatroom dialog; true once the server has
  // her in the room.
  bool LogOn(MainFrame* frame, ChatroomServer& server) {
    ChatRoomConnectPanel* panel = frame->GetChatRoomPanel();
    panel->userNameText->ChangeValue("alice");
    panel->passwordText->ChangeValue(kAlicePassword);
    panel->hostText->ChangeValue(kLoopback);
    panel->portText->ChangeValue(wxString::Format("%d", server.Port()));
    panel->rememberCheck->SetValue(false);
    SendCommand(panel, kChatRoomConnectId, wxEVT_BUTTON);
    return frame->App().chatRoomMode.load() == 1 && server.WaitForMembers(1);
  }

  std::string StatsText() const { return Utf8(stats_->Text()->GetValue()); }

  static constexpr const char* kAlicePassword = "alice's password";
  OnlineStatsDialog* stats_ = nullptr;
};

TEST_F(OnlineStatsLiveTest, AHostedLineWithAPartnerShowsOneClientAndThePort) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = OpenFrame([&](AppGlobals& app) {
    PrepareHosting(app, port);
    app.SetShared(app.screenName, "alice");  // chosen: Host asks for no name
  });
  AppGlobals& app = frame->App();
  ChatPanel* panel = frame->GetChatPanel();
  panel->SetListenHost(kLoopback);
  SendCommand(panel->HostButton(), ID_HOST, wxEVT_BUTTON);
  ASSERT_EQ(app.hosting.load(), 1);

  {
    ChatPartner bob(app, port);
    ASSERT_TRUE(bob.StartConnect());
    ASSERT_TRUE(PumpUntil([&] { return bob.ConnectResult() != -99; }, 60000));
    ASSERT_EQ(bob.ConnectResult(), 0) << bob.Conversation();
    ASSERT_TRUE(PumpUntil(
        [&] { return app.connected.load() == 1 && app.connectedClients.load() == 1; }, 30000));

    stats_->RefreshStatistics();
    EXPECT_FALSE(stats_->IsWaitingForRoom());
    stats_->Show(true);
    ASSERT_TRUE(PumpUntil([&] { return stats_->IsShownOnScreen(); }));
    const std::string text = StatsText();
    const std::string portLine = "Port Number: " + std::to_string(port) + "\n";
    EXPECT_EQ(text.rfind("You are configured as chat server\n", 0), 0u) << text;
    EXPECT_NE(text.find(portLine), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n1 chat client is connected\nChat session started at: "),
              std::string::npos)
        << text;
    EXPECT_LT(text.find(portLine), text.find("1 chat client is connected")) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(kFileSharingOff).size()), kFileSharingOff)
        << text;
    SaveScreenshot(stats_, "online_stats_dialog_hosting");
    SendCommand(stats_->CloseButton(), kOnlineStatsCloseId, wxEVT_BUTTON);
  }
  // The partner went; the line is closed before the frame.
  ASSERT_TRUE(PumpUntil([&] { return app.connected.load() == 0; }, 30000));
  EXPECT_EQ(StopChatServer(app, 1), 1);
}

TEST_F(OnlineStatsLiveTest, TheChatroomServersAnswerComesBetweenTheSessionAndTransferParts) {
  ChatroomServer server;
  server.AddAccount("alice", kAlicePassword);
  ASSERT_TRUE(server.Start());
  MainFrame* frame = OpenFrame([](AppGlobals& app) { app.sessionTimeout = kLogOnSeconds; });
  AppGlobals& app = frame->App();
  ASSERT_TRUE(LogOn(frame, server));

  stats_->RefreshStatistics();
  // The session part at once; the rest once the answer is in.
  const std::string sessionPart = StatsText();
  EXPECT_NE(sessionPart.find("You are configured as a chatroom client\n"), std::string::npos)
      << sessionPart;
  EXPECT_NE(sessionPart.find("Port Number: " + std::to_string(server.Port()) + "\n"),
            std::string::npos)
      << sessionPart;
  stats_->Show(true);
  ASSERT_TRUE(PumpUntil([&] { return !stats_->IsWaitingForRoom(); }, 30000));
  EXPECT_EQ(StatsText(),
            sessionPart + "Room QuorinRoom: 1 members online\nalice\n" + kFileSharingOff);
  EXPECT_EQ(app.roomStatsPending.load(), 0);
  EXPECT_EQ(server.Letters("alice"), "s");
  ASSERT_TRUE(PumpUntil([&] { return stats_->IsShownOnScreen(); }));
  SaveScreenshot(stats_, "online_stats_dialog_chatroom");
}

// A server that never answers 's': the wait ends after the session time-out with the text
// completed without an answer, or at once when the dialog is closed.
class SilentStatsTest : public OnlineStatsLiveTest {
 protected:
  SilentStatsTest() : server_(Silent()) { server_.AddAccount("alice", kAlicePassword); }

  static RoomServerSettings Silent() {
    RoomServerSettings settings;
    settings.answerStats = false;
    return settings;
  }
  // A frame logged on to the silent server, the dialog's wait then bounded by `waitSeconds`.
  AppGlobals* LoggedOn(int waitSeconds) {
    if (!server_.Start()) return nullptr;
    MainFrame* frame = OpenFrame([](AppGlobals& app) { app.sessionTimeout = kLogOnSeconds; });
    if (!LogOn(frame, server_)) return nullptr;
    frame->App().sessionTimeout = waitSeconds;  // read by the dialog's wait only from here on
    return &frame->App();
  }

  ChatroomServer server_;
};

TEST_F(SilentStatsTest, TheTextCompletesWithoutAnAnswerAfterTheSessionTimeOut) {
  AppGlobals* app = LoggedOn(1);
  ASSERT_NE(app, nullptr);
  const auto start = std::chrono::steady_clock::now();
  stats_->RefreshStatistics();
  const std::string sessionPart = StatsText();
  ASSERT_TRUE(stats_->IsWaitingForRoom());
  ASSERT_TRUE(PumpUntil([&] { return !stats_->IsWaitingForRoom(); }, 30000));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 0.9);  // not before the time-out
  EXPECT_EQ(StatsText(), sessionPart + kFileSharingOff);
  EXPECT_EQ(app->roomStatsPending.load(), 0);
  EXPECT_EQ(app->connected.load(), 1);  // the session goes on
}

TEST_F(SilentStatsTest, CloseDuringTheWaitEndsItAtOnceAndNothingIsAppendedLater) {
  AppGlobals* app = LoggedOn(300);
  ASSERT_NE(app, nullptr);
  std::string sessionPart;
  int closedWith = 0;
  // As the Stats button runs it: a refresh, then the modal show; Close once the wait is on screen.
  const double seconds = SecondsFromCancelToReturn(
      [&] { return stats_->IsShownOnScreen(); },
      [&] {
        EXPECT_TRUE(stats_->IsWaitingForRoom());
        SendCommand(stats_->CloseButton(), kOnlineStatsCloseId, wxEVT_BUTTON);
      },
      [&] {
        stats_->RefreshStatistics();
        sessionPart = StatsText();
        closedWith = stats_->ShowModal();
      });
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(closedWith, wxID_CLOSE);
  EXPECT_FALSE(stats_->IsWaitingForRoom());
  EXPECT_EQ(app->roomStatsPending.load(), 0);
  PumpFor(4 * kRoomStatsPollMs);
  EXPECT_EQ(StatsText(), sessionPart);
}

}  // namespace
