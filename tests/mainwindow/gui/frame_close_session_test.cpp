// Closing the main frame while the chat line or a connect is in use: the questions, the stops that
// follow whatever the answers, the frame's geometry kept in the configuration file, and a close
// held back until a connect's wait has ended.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/app_globals.h"
#include "dialogs/connect_panel.h"
#include "dialogs/event_window.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"
#include "mainwindow/service_stops.h"
#include "support/net/socket.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/mainwindow/gui/host_line_helper.h"

namespace {

class FrameCloseSessionTest : public GuiTest {
 protected:
  MainFrame* Open(int port, int rememberFrameSize) {
    MainFrame* frame = OpenScratchFrame([=](AppGlobals& app) {
      if (port != 0) PrepareHosting(app, port);
      app.rememberProgramSettings = 1;
      app.rememberFrameSize = rememberFrameSize;
    });
    frame->GetChatPanel()->SetListenHost(kLoopback);
    RouteMessageBoxes();
    return frame;
  }
  std::string Ini() const { return ReadWhole(Scratch().File("quorin.ini")); }
  static bool Holds(const std::string& ini, const std::string& key, int value) {
    return ini.find(key + "=" + std::to_string(value) + "\n") != std::string::npos;
  }
};

TEST_F(FrameCloseSessionTest, NoToEveryQuestionStillEndsEverythingAndTheGeometryIsKept) {
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  MainFrame* frame = Open(port, 1);
  AppGlobals& app = frame->App();
  ChatPanel* panel = frame->GetChatPanel();
  wxTEST_DIALOG(SendCommand(panel->HostButton(), ID_HOST, wxEVT_BUTTON),
                AnswerScreenName("alice"));
  ASSERT_EQ(app.hosting.load(), 1);
  ChatPartner bob(app, port);
  ASSERT_TRUE(bob.StartConnect());
  ASSERT_TRUE(PumpUntil([&] { return bob.ConnectResult() != -99; }, 60000));
  ASSERT_EQ(bob.ConnectResult(), 0) << bob.Conversation();
  ASSERT_TRUE(PumpUntil([&] { return app.connected.load() == 1; }, 30000));

  frame->SetSize(wxRect(40, 50, 720, 560));
  PumpFor(300);
  const wxSize size = frame->GetSize();
  const wxPoint position = frame->GetPosition();
  const int sash = frame->Splitter()->GetSashPosition();

  wxWeakRef<wxWindow> alive(frame);
  wxTEST_DIALOG(frame->Close(true),
                ExpectMessageBox(ServiceStops::kHostingQuestion, "Program Message", wxID_NO),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
  EXPECT_EQ(gAppGlobals, nullptr);
  EXPECT_EQ(gMainFrame, nullptr);
  // The partner sees its session end.
  EXPECT_TRUE(PumpUntil([&] { return bob.app.connected.load() == 0; }, 30000));

  const std::string ini = Ini();
  EXPECT_TRUE(Holds(ini, "MainFrameWidth", size.GetWidth())) << ini;
  EXPECT_TRUE(Holds(ini, "MainFrameHeight", size.GetHeight())) << ini;
  EXPECT_TRUE(Holds(ini, "MainFrameXPosition", position.x)) << ini;
  EXPECT_TRUE(Holds(ini, "MainFrameYPosition", position.y)) << ini;
  EXPECT_TRUE(Holds(ini, "SplitterPosition", sash)) << ini;
}

TEST_F(FrameCloseSessionTest, WithoutRememberingTheSizeTheFileIsLeftAlone) {
  MainFrame* frame = Open(0, 0);
  const std::string before = "# my settings\nScreenName=zed\n";
  WriteWhole(Scratch().File("quorin.ini"), before);
  // Nothing runs: no question is put (an unexpected box fails the test).
  EXPECT_TRUE(CloseFrame(frame));
  EXPECT_EQ(Ini(), before);
}

// A close that arrives while the event window waits for a connect: the wait is cancelled, and the
// program closes once the connect's handler has returned.
TEST_F(FrameCloseSessionTest, ACloseDuringAConnectWaitCancelsTheWaitThenCloses) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  std::atomic<int> accepted{-1};
  std::thread acceptor([&] { accepted = listener.Accept(); });
  MainFrame* frame = Open(0, 0);
  AppGlobals& app = frame->App();
  app.enableLogging = 1;
  app.OpenLog(app.logPath);
  const std::string logPath = app.logPath.c_str();
  ConnectPanel* panel = frame->GetConnectPanel();
  ASSERT_NE(panel, nullptr);
  panel->ShowPanel();
  ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
  panel->NameField()->SetValue("silent");
  panel->AddressField()->SetValue("127.0.0.1");
  panel->PortField()->SetValue(wxString::Format("%d", port));
  panel->KeyField()->SetValue("a key of sixteen");

  // The close comes once the listener holds the connection, from inside the wait.
  wxWeakRef<wxWindow> alive(frame);
  bool busyAtClose = false;
  std::function<void()> closeWhenAccepted = [&] {
    if (accepted.load() < 0) {
      wxTheApp->CallAfter(closeWhenAccepted);
      return;
    }
    busyAtClose = frame->GetEventWindow()->IsBusy();
    frame->Close(true);
  };
  wxTheApp->CallAfter(closeWhenAccepted);
  ASSERT_TRUE(SendCommand(panel, kConnectButtonId, wxEVT_BUTTON));
  acceptor.join();
  EXPECT_TRUE(busyAtClose);
  // The handler has returned with the frame still there; the close follows.
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
  EXPECT_EQ(gAppGlobals, nullptr);
  const std::string log = ReadWhole(logPath);
  EXPECT_NE(log.find("The client connect request was canceled"), std::string::npos) << log;
}

}  // namespace
