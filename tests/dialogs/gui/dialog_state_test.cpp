// The Connect and Invitation panels, the external applications dialog and the Send A File dialog
// work on the state of the frame that made them, as every other window does: a second state that
// the program-wide pointer names (here a decoy with other values) is never read or changed, from
// the making of the dialogs to their buttons.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "dialogs/connect_panel.h"
#include "dialogs/ext_apps_dialog.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/send_file_dialog.h"
#include "invitation_panel_helper.h"
#include "mainwindow/main_frame.h"
#include "support/files/message_box.h"
#include "tests/common/gui_test.h"
#include "tests/common/scratch_folder.h"

namespace {

std::vector<std::string> gBoxes;

void RecordBox(const char* text) { gBoxes.emplace_back(text); }

std::vector<std::string> Strings(const std::vector<vqString>& list) {
  std::vector<std::string> out;
  for (const vqString& item : list) out.push_back(item.c_str());
  return out;
}

class DialogStateTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    decoy_.SetDefaults();
    decoy_.chatPort = 1111;
    decoy_.SetShared(decoy_.sessionKey, "decoy session key");
    decoy_.webBrowser = "decoy-browser";
    decoy_.allowUploads = 0;
    gBoxes.clear();
    previous_ = vqMessageBox::SetHandler(RecordBox);
  }

  void TearDown() override {
    // The frame's close clears the pointer only when it names the frame's own state.
    if (gAppGlobals == &decoy_) gAppGlobals = gMainFrame != nullptr ? &gMainFrame->App() : nullptr;
    GuiTest::TearDown();
    vqMessageBox::SetHandler(previous_);
  }

  // A frame whose dialogs are made while the program-wide pointer names the decoy; the frame's
  // own state has both lists open with one entry each and a partner connected.
  void OpenFrame() {
    frame = OpenScratchFrame([this](AppGlobals& app) {
      app.chatPort = 2222;
      app.SetShared(app.sessionKey, "the frame's key");
      app.webBrowser = "frame-browser";
      app.allowUploads = 1;
      app.connected = 1;
      app.prevConnDb = OpenDatabase(app, app.prevConnDbPath, nullptr, 0);
      ConnectionRecord connection(app.prevConnDb.get());
      connection.Set("stored line", "127.0.0.1", 2222, nullptr);
      EXPECT_EQ(SaveListEntry(connection), 1);
      OpenInviteList(app);
      StoreRecipient(app, "Ann", "ann@example.test");
      gAppGlobals = &decoy_;
    });
    ASSERT_NE(frame, nullptr);
  }

  AppGlobals decoy_;
  MainFrame* frame = nullptr;

 private:
  vqMessageHandler previous_ = nullptr;
};

TEST_F(DialogStateTest, ConnectPanelFieldsAndListComeFromTheFrame) {
  OpenFrame();
  ConnectPanel* panel = frame->GetConnectPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->PortField()->GetValue(), "2222");
  EXPECT_EQ(panel->KeyField()->GetValue(), "the frame's key");
  panel->ShowPanel();
  ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
  ASSERT_EQ(panel->List()->GetCount(), 1u);
  EXPECT_EQ(panel->List()->GetString(0), "stored line");
}

TEST_F(DialogStateTest, InvitationPanelListsAndAddsToTheFramesList) {
  OpenFrame();
  InvitationPanel* panel = frame->GetInvitationPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(ListLines(panel), std::vector<std::string>{"Ann - ann@example.test"});
  panel->Show(true);
  ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
  TypeEntry(panel, "Bob", "bob@example.test");
  ASSERT_TRUE(Press(panel, kInvitationAddId));
  EXPECT_EQ(StoredLines(frame->App()),
            (std::vector<std::string>{"Ann - ann@example.test", "Bob - bob@example.test"}));
}

TEST_F(DialogStateTest, ExternalApplicationsShowAndStoreTheFramesValues) {
  OpenFrame();
  ExtAppsDialog* dialog = frame->GetExtAppsDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ValueText(0)->GetValue(), "frame-browser");
  dialog->Show();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  dialog->ValueText(0)->ChangeValue("chosen-browser");
  ASSERT_TRUE(SendCommand(dialog, kExtAppsAcceptId, wxEVT_BUTTON));
  EXPECT_STREQ(frame->App().webBrowser.c_str(), "chosen-browser");
  EXPECT_STREQ(decoy_.webBrowser.c_str(), "decoy-browser");
}

TEST_F(DialogStateTest, SendFileQueuesOnTheFramesState) {
  OpenFrame();
  SendFileDialog* dialog = frame->GetSendFileDialog();
  ASSERT_NE(dialog, nullptr);
  ScratchFolder files;
  const std::string path = files.File("a.txt");
  WriteWhole(path, "alpha");
  dialog->ResetAndShow();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  dialog->fileText[0]->SetValue(path);
  ASSERT_TRUE(SendCommand(dialog, kSendFileOkId, wxEVT_BUTTON));
  EXPECT_TRUE(gBoxes.empty()) << gBoxes.front();
  EXPECT_EQ(Strings(frame->App().CopyShared(frame->App().uploadList)),
            std::vector<std::string>{path});
  EXPECT_TRUE(decoy_.CopyShared(decoy_.uploadList).empty());
  // Without a chat connection the run's request fails and the run ends by itself.
  EXPECT_TRUE(PumpUntil([&] { return frame->App().transferState.load() == 0; }));
}

}  // namespace
