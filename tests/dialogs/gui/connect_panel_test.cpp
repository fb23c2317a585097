// The Connect panel on the screen, connecting to a chat host that runs in the same process over
// 127.0.0.1 (the session threads of a second AppGlobals), to a listener that never speaks, and to
// a closed port; its previous-connections list on the panel and in the list files.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "cancel_inside_wait.h"
#include "chat_line_helper.h"
#include "dialogs/connect_panel.h"
#include "dialogs/event_window.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "sessions/control/session_objects.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/faulty_system.h"
#include "tests/common/file_bytes.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/sessions/session_test_helper.h"

namespace {

const char kChatNotConnected[] = "The chat client was not connected";

class ConnectPanelTest : public GuiTest {
 protected:
  // A frame over a scratch state with the previous-connections list open.
  MainFrame* OpenFrame(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    frame = OpenScratchFrame([&](AppGlobals& app) {
      app.prevConnDb = OpenDatabase(app, app.prevConnDbPath, nullptr, 0);
      app.sessionTimeout = 10;
      app.authTimeout = 10;
      if (adjust) adjust(app);
    });
    panel = frame->GetConnectPanel();
    events = frame->GetEventWindow();
    // Refusals reach the program's message box, as the program routes them.
    RouteMessageBoxes();
    return frame;
  }

  // Shows the panel and waits until it is on the screen, as it is before the user can type.
  void ShowPanel() {
    panel->ShowPanel();
    ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
  }

  void Fill(const std::string& name, const std::string& address, int port,
            const std::string& key) {
    panel->NameField()->SetValue(wxString::FromUTF8(name));
    panel->AddressField()->SetValue(wxString::FromUTF8(address));
    panel->PortField()->SetValue(wxString::Format("%d", port));
    panel->KeyField()->SetValue(wxString::FromUTF8(key));
  }

  // Presses Connect; returns when its handler has (the whole wait runs inside it).
  void PressConnect() { ASSERT_TRUE(SendCommand(panel, kConnectButtonId, wxEVT_BUTTON)); }

  std::vector<std::string> EventLines() const {
    std::vector<std::string> lines;
    const std::string text = events->Text()->GetValue().ToStdString();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  std::vector<std::string> ListLines() const {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < panel->List()->GetCount(); ++i) {
      lines.push_back(panel->List()->GetString(i).utf8_string());
    }
    return lines;
  }

  bool LightIsGreen() const {
    wxWindow* light = frame->GetMainStatusBar()->Light();
    const wxImage image = static_cast<wxStaticBitmapBase*>(light)->GetBitmap().ConvertToImage();
    return wxColour(image.GetRed(5, 4), image.GetGreen(5, 4), image.GetBlue(5, 4)) == *wxGREEN;
  }

  // True when the partner of a connection reads to its end (what the other side sent first
  // included) within a few seconds.
  static bool SeesTheEnd(int handle) {
    vqSocket reader;
    uint8_t byte;
    for (int reads = 0; reads < 100000; ++reads) {
      if (reader.Receive(handle, &byte, 1, 1, 5, 0) <= 0) {
        return reader.LastError() == vqSocketError::kDisconnected;
      }
    }
    return false;
  }

  // A port on 127.0.0.1 where nothing listens (a connect is refused at once).
  static int ClosedPort() {
    vqSocket listener;
    return OpenLoopbackListener(listener, 1);  // closed again when `listener` goes
  }

  MainFrame* frame = nullptr;
  ConnectPanel* panel = nullptr;
  EventWindow* events = nullptr;
};

TEST_F(ConnectPanelTest, BuiltHiddenWithItsFieldsInTabOrder) {
  OpenFrame([](AppGlobals& app) {
    app.chatPort = 4000;
    app.SetShared(app.sessionKey, "initial key");
  });
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FALSE(panel->IsModal());
  EXPECT_EQ(panel->GetId(), kConnectPanelId);
  EXPECT_EQ(panel->GetTitle(), "Quorin Connect Panel");
  EXPECT_EQ(panel->GetName(), "Quorin Connect Panel");
  EXPECT_EQ(panel->PortField()->GetValue(), "4000");
  EXPECT_EQ(panel->KeyField()->GetValue(), "initial key");
  EXPECT_EQ(panel->NameField()->GetValue(), "");

  // The tab order: every focusable control in creation order.
  std::vector<wxString> order;
  std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* field = dynamic_cast<wxTextCtrl*>(child)) order.push_back("field:" + field->GetValue());
      if (auto* button = dynamic_cast<wxButton*>(child)) order.push_back(button->GetLabel());
      if (dynamic_cast<wxListBox*>(child) != nullptr) order.push_back("list");
      walk(child);
    }
  };
  walk(panel);
  EXPECT_EQ(order, (std::vector<wxString>{"field:", "field:", "field:4000", "field:initial key",
                                          "Connect", "Close", "Help", "list", "Remove"}));
  EXPECT_GE(panel->GetSize().GetWidth(), 400);
  EXPECT_GE(panel->GetSize().GetHeight(), 410);

  panel->ShowPanel();
  EXPECT_TRUE(panel->IsShown());
  EXPECT_TRUE(ListLines().empty());
  EXPECT_TRUE(SendCommand(panel, kConnectCloseId, wxEVT_BUTTON));
  EXPECT_FALSE(panel->IsShown());
}

TEST_F(ConnectPanelTest, ConnectsToAChatHostAndRemembersTheConnection) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  OpenFrame();
  AppGlobals& app = frame->App();
  ShowPanel();
  Fill("  alpha ", kLoopback, line.port, std::string(" ") + kTestKey + " ");

  // Seen from inside the wait: everything but the event window (and the status window) is
  // disabled, and the panel is out of the way.
  bool frameEnabled = true;
  bool eventsEnabled = false;
  bool panelShown = true;
  bool seen = false;
  wxTheApp->CallAfter([&] {
    frameEnabled = frame->IsEnabled();
    eventsEnabled = events->IsEnabled() && events->IsShown();
    panelShown = panel->IsShown();
    seen = true;
  });
  PressConnect();
  ASSERT_TRUE(seen);
  EXPECT_FALSE(frameEnabled);
  EXPECT_TRUE(eventsEnabled);
  EXPECT_FALSE(panelShown);
  EXPECT_TRUE(frame->IsEnabled()) << "enabled again after the wait";

  EXPECT_FALSE(events->IsShown());
  EXPECT_EQ(events->Text()->GetValue(), "");
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Connected to chat session");
  EXPECT_TRUE(LightIsGreen());
  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_TRUE(PumpUntil([&] { return line.host.app.connected.load() == 1; }));
  EXPECT_EQ(app.CopyShared(app.serverAddress), kLoopback);
  EXPECT_EQ(app.chatPort.load(), line.port);
  EXPECT_EQ(app.CopyShared(app.sessionKey), kTestKey) << "the key without its blanks";
  EXPECT_EQ(app.CopyShared(app.sessionServerText), kLoopback);
  EXPECT_NE(app.CopyShared(app.sessionStartText).Length(), 0u);
  // The worker's own lines came through the status window.
  EXPECT_TRUE(PumpUntil([&] {
    return frame->StatusWindowText()->GetValue().Contains(
        wxString::Format("Connecting to host 127.0.0.1 port %d", line.port));
  }));
  EXPECT_EQ(panel->NameField()->GetValue(), "  alpha ") << "the fields keep what was typed";

  panel->ShowPanel();
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha"}));

  // A second connect while the session is live is refused; nothing starts.
  wxTEST_DIALOG(PressConnect(),
                ExpectMessageBox("You must end this chat session before connecting\n  "));
}

TEST_F(ConnectPanelTest, AWrongKeyLeavesTheLogShownAndTheLightRed) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  OpenFrame();
  ShowPanel();
  Fill("beta", kLoopback, line.port, "not the host's key");
  PressConnect();

  EXPECT_TRUE(events->IsShown());
  EXPECT_FALSE(events->IsBusy());
  const std::vector<std::string> lines = EventLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Connecting to host 127.0.0.1");
  EXPECT_EQ(lines[1], "Error connecting to 127.0.0.1") << "the client thread's own line";
  EXPECT_EQ(lines.back(), kChatNotConnected);
  EXPECT_FALSE(LightIsGreen());
  EXPECT_EQ(frame->App().connected.load(), 0);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(events->Gauge()->GetValue(), 0);
  SaveScreenshot(events, "event_window_failed_connect");

  // Cancel on the idle window clears and hides it.
  EXPECT_TRUE(SendCommand(events, kEventCancelId, wxEVT_BUTTON));
  EXPECT_FALSE(events->IsShown());
  EXPECT_EQ(events->Text()->GetValue(), "");
}

TEST_F(ConnectPanelTest, CancelStopsAConnectThatHangsAndClosesItsConnection) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_NE(port, 0);
  std::atomic<int> accepted{-1};
  std::thread acceptor([&] { accepted = listener.Accept(); });
  OpenFrame();
  ShowPanel();
  Fill("silent", kLoopback, port, kTestKey);

  // Cancel once the listener holds the connection.
  const double seconds = SecondsFromCancelToReturn(
      [&] { return accepted.load() >= 0; },
      [&] { SendCommand(events, kEventCancelId, wxEVT_BUTTON); }, [&] { PressConnect(); });
  acceptor.join();

  EXPECT_LT(seconds, kPromptSeconds) << "the handler returns promptly after the cancel";
  EXPECT_TRUE(events->IsShown());
  const std::vector<std::string> lines = EventLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "Stopping connect thread");
  EXPECT_EQ(lines[lines.size() - 2], "The current request was canceled");
  EXPECT_EQ(lines.back(), kChatNotConnected);
  EXPECT_FALSE(LightIsGreen());
  EXPECT_TRUE(SeesTheEnd(accepted.load()));
  EXPECT_EQ(frame->App().connected.load(), 0);
  EXPECT_FALSE(HasThreadRun(*frame->App().sessions, frame->App().sessions->clientThreadRecord));
  EXPECT_TRUE(PumpUntil([&] {
    const wxString log = frame->StatusWindowText()->GetValue();
    return log.Contains("The client connect thread was stopped") &&
           log.Contains("The client connect request was canceled");
  }));
}

// A Cancel that reaches the client after it handed its session over changes nothing: the session
// is live, the light green, and no line says the request was canceled.
TEST_F(ConnectPanelTest, ACancelAfterTheHandOverLeavesTheSessionLive) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  OpenFrame();
  AppGlobals& app = frame->App();
  std::atomic<bool> paused{false};
  app.sessions->clientThread.afterHandOver = HoldUntilCancelled(paused);
  ShowPanel();
  Fill("gamma", kLoopback, line.port, kTestKey);
  (void)SecondsFromCancelToReturn([&] { return paused.load(); },
                                  [&] { SendCommand(events, kEventCancelId, wxEVT_BUTTON); },
                                  [&] { PressConnect(); });
  app.sessions->clientThread.afterHandOver = nullptr;

  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_TRUE(LightIsGreen());
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Connected to chat session");
  EXPECT_FALSE(events->IsShown());
  EXPECT_FALSE(HasThreadRun(*app.sessions, app.sessions->clientThreadRecord));
  EXPECT_TRUE(HasThreadRun(*app.sessions, app.sessions->receiveThreadRecord));
  EXPECT_TRUE(PumpUntil([&] { return line.host.app.connected.load() == 1; }));
  PumpFor(100);
  const wxString log = frame->StatusWindowText()->GetValue();
  EXPECT_FALSE(log.Contains("canceled")) << log;
  EXPECT_FALSE(log.Contains(kChatNotConnected)) << log;
}

TEST_F(ConnectPanelTest, RefusalsAndHelpShowTheirBoxes) {
  OpenFrame([](AppGlobals& app) { app.hosting = 1; });
  ShowPanel();
  Fill("home", kLoopback, 4000, kTestKey);
  wxTEST_DIALOG(PressConnect(),
                ExpectMessageBox("You must end this host session before connecting\n  "));
  EXPECT_TRUE(panel->IsShown()) << "a refusal leaves the panel as it was";
  EXPECT_FALSE(events->IsShown());
  EXPECT_TRUE(ListLines().empty());

  frame->App().hosting = 0;
  Fill("home", kLoopback, 65535, kTestKey);
  wxTEST_DIALOG(PressConnect(),
                ExpectMessageBox("You must enter a valid port number for this connection\n"
                                 "Valid port numbers range from 1025 to 65534\n  "));
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(frame->App().chatPort.load(), 59152) << "a refusal sets nothing";

  wxTEST_DIALOG(SendCommand(panel, kConnectHelpId, wxEVT_BUTTON),
                ExpectMessageBox(kConnectHelpText, "Message"));
}

TEST_F(ConnectPanelTest, TheListFollowsConnectsDoubleClicksAndRemoves) {
  OpenFrame();
  AppGlobals& app = frame->App();
  const int closed = ClosedPort();
  const int otherClosed = ClosedPort();
  ASSERT_NE(closed, 0);
  ASSERT_NE(otherClosed, 0);
  ShowPanel();
  auto connect = [&](const char* name, int port) {
    Fill(name, kLoopback, port, kTestKey);
    PressConnect();
    ASSERT_EQ(EventLines().back(), kChatNotConnected) << name;
    events->RequestCancel();
  };
  for (const char* name : {"charlie", "alpha", "Bravo"}) connect(name, closed);
  panel->ShowPanel();
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha", "Bravo", "charlie"}));

  // The same values again write nothing.
  vqString dataName;
  vqString indexName;
  StoredListFileNames(app, app.prevConnDbPath, &dataName, &indexName);
  const std::string dataPath = dataName.c_str();
  const std::string indexPath = indexName.c_str();
  const std::vector<uint8_t> data = ReadBytes(dataPath);
  const std::vector<uint8_t> index = ReadBytes(indexPath);
  ASSERT_FALSE(data.empty());
  connect("alpha", closed);
  EXPECT_EQ(ReadBytes(dataPath), data);
  EXPECT_EQ(ReadBytes(indexPath), index);

  // Another port (and a name in other letter case) rewrites the stored one in place.
  connect("ALPHA", otherClosed);
  EXPECT_EQ(ReadBytes(dataPath).size(), data.size());
  EXPECT_EQ(ReadBytes(indexPath), index);
  panel->ShowPanel();
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha", "Bravo", "charlie"}));

  // A double-click fills name, address and port from the stored connection; the key stays.
  Fill("", "", 1, "my own key");
  panel->List()->SetSelection(0);
  EXPECT_TRUE(SendCommand(panel, kConnectListId, wxEVT_LISTBOX_DCLICK));
  EXPECT_EQ(panel->NameField()->GetValue(), "alpha");
  EXPECT_EQ(panel->AddressField()->GetValue(), kLoopback);
  EXPECT_EQ(panel->PortField()->GetValue(), wxString::Format("%d", otherClosed));
  EXPECT_EQ(panel->KeyField()->GetValue(), "my own key");

  // Remove drops the line and the stored connection.
  panel->List()->SetSelection(1);
  EXPECT_TRUE(SendCommand(panel, kConnectRemoveId, wxEVT_BUTTON));
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha", "charlie"}));
  panel->ShowPanel();
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha", "charlie"}));
  // Remove without a selection does nothing.
  panel->List()->SetSelection(wxNOT_FOUND);
  EXPECT_TRUE(SendCommand(panel, kConnectRemoveId, wxEVT_BUTTON));
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"alpha", "charlie"}));
  PumpFor(200);  // the display server draws the refilled panel first
  SaveScreenshot(panel, "connect_panel_with_list");
}

TEST_F(ConnectPanelTest, ANameThatIsNotUtf8ShowsAsLatin1AndCanBeRemoved) {
  OpenFrame();
  AppGlobals& app = frame->App();
  ConnectionRecord stored(app.prevConnDb.get());
  stored.Set("caf\xE9", kLoopback, 4000, nullptr);
  ASSERT_EQ(SaveListEntry(stored), 1);
  panel->ShowPanel();
  ASSERT_EQ(ListLines(), (std::vector<std::string>{"caf\xC3\xA9"}));

  panel->List()->SetSelection(0);
  EXPECT_TRUE(SendCommand(panel, kConnectListId, wxEVT_LISTBOX_DCLICK));
  EXPECT_EQ(panel->PortField()->GetValue(), "4000") << "the stored bytes found the record";
  EXPECT_TRUE(SendCommand(panel, kConnectRemoveId, wxEVT_BUTTON));
  EXPECT_TRUE(ListLines().empty());
  panel->ShowPanel();
  EXPECT_TRUE(ListLines().empty());
}

// A removal whose flush fails is told, and the list shows what the file holds (the entry went
// from the file before the flush); so does a removal of an entry another instance removed first.
TEST_F(ConnectPanelTest, AFailedRemovalIsToldAndTheListReadAgain) {
  OpenFrame();
  AppGlobals& app = frame->App();
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
    ConnectionRecord stored(app.prevConnDb.get());
    stored.Set(name, kLoopback, 4000, nullptr);
    ASSERT_EQ(SaveListEntry(stored), 1);
  }
  panel->ShowPanel();
  panel->List()->SetSelection(0);
  {
    FaultySystem faults;
    FaultySystem::failFsync = true;
    EXPECT_TRUE(SendCommand(panel, kConnectRemoveId, wxEVT_BUTTON));
    FaultySystem::failFsync = false;
  }
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"Bravo", "Charlie"}));
  EXPECT_TRUE(PumpUntil([this] {
    return frame->StatusWindowText()->GetValue().Contains(
        "Database entry removed but not saved\r\n");
  }));

  // Another instance removes Bravo while the panel still shows it.
  auto other = OpenDatabase(app, app.prevConnDbPath, nullptr, 0);
  ASSERT_TRUE(other);
  ConnectionRecord bravo(other.get());
  bravo.Set("Bravo", "", 0, nullptr);
  ASSERT_EQ(RemoveListEntry(bravo), ListRemoval::kRemoved);
  panel->List()->SetSelection(0);
  EXPECT_TRUE(SendCommand(panel, kConnectRemoveId, wxEVT_BUTTON));
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"Charlie"}));
}

TEST_F(ConnectPanelTest, AnUnreadableStoredConnectionStillShowsThePanel) {
  OpenFrame();
  AppGlobals& app = frame->App();
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
    ConnectionRecord stored(app.prevConnDb.get());
    stored.Set(name, kLoopback, 4000, nullptr);
    ASSERT_EQ(SaveListEntry(stored), 1);
  }
  // Bravo's field count (the second record, after the file's header and free-space map).
  vqString dataName;
  vqString indexName;
  StoredListFileNames(app, app.prevConnDbPath, &dataName, &indexName);
  constexpr uint64_t kFirstRecord = 86 + 65025 + 20;
  Poke32(dataName.c_str(), kFirstRecord + 592 + 16, 0);

  panel->ShowPanel();
  EXPECT_TRUE(panel->IsShown()) << "the user can still connect";
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"Alpha"}));
}

TEST_F(ConnectPanelTest, AChangedKeyIsRememberedOnlyWhenItChanged) {
  OpenFrame([](AppGlobals& app) {
    app.rememberEncryptionKey = 1;
    app.SetShared(app.sessionKey, "the old key");
  });
  AppGlobals& app = frame->App();
  const std::string keyFile = app.keyFilePath.c_str();
  const int closed = ClosedPort();
  ShowPanel();

  // Every write has new salts: equal bytes mean the file was not written.
  const std::vector<uint8_t> before = ReadBytes(keyFile);
  Fill("home", kLoopback, closed, " the old key ");
  PressConnect();
  EXPECT_EQ(ReadBytes(keyFile), before) << "an unchanged key is not stored";

  Fill("home", kLoopback, closed, "a new key");
  PressConnect();
  EXPECT_EQ(app.CopyShared(app.sessionKey), "a new key") << "also when the connect fails";
  const std::vector<uint8_t> stored = ReadBytes(keyFile);
  EXPECT_FALSE(stored.empty());
  EXPECT_NE(stored, before);

  Fill("home", kLoopback, closed, "a new key");
  PressConnect();
  EXPECT_EQ(ReadBytes(keyFile), stored) << "not written again";
}

}  // namespace
