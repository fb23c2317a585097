#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/utils.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <string>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "mainwindow/socket_info.h"
#include "support/platform/socket_facts.h"
#include "support/platform/working_folder.h"
#include "tests/common/gui_test.h"
#include "tests/common/recording_programs.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

namespace {

// Counts the modal dialogs that would open while it is registered and dismisses each unshown.
class DialogCounter : public wxModalDialogHook {
 public:
  DialogCounter() { Register(); }
  ~DialogCounter() override { Unregister(); }
  int count = 0;

 protected:
  int Enter(wxDialog*) override {
    ++count;
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

// A file dialog answered with `path` and OK. GTK's chooser takes a new folder in the background,
// so the path is given time to arrive before the dialog is answered.
class ExpectSavePath : public wxExpectModalBase<wxFileDialog, ExpectSavePath> {
 public:
  explicit ExpectSavePath(const std::string& path, const wxString& message)
      : path_(path), message_(message) {}

 protected:
  int OnInvoked(wxFileDialog* dialog) const override {
    EXPECT_EQ(dialog->GetMessage(), message_);
    EXPECT_EQ(dialog->GetWildcard(), "*.txt");
    dialog->SetPath(ToolkitText(path_.c_str()));
    for (int i = 0; i < 500 && TextBytes(dialog->GetPath()) != path_; ++i) {
      wxTheApp->Yield(true);
      wxMilliSleep(10);
    }
    EXPECT_EQ(TextBytes(dialog->GetPath()), path_);
    return wxID_OK;
  }
  wxString GetDefaultDescription() const override { return "save dialog for " + path_; }

 private:
  std::string path_;
  wxString message_;
};

// The frame's refusals go through the program's message box, as in the program.
class FrameCommandsTest : public GuiTest {
 protected:
  // Should a save command change the working folder, the next test still gets this one back.
  void SetUp() override { workingFolder_ = ReadWorkingFolder(); }
  MainFrame* Open() {
    MainFrame* frame = OpenScratchFrame();
    RouteMessageBoxes();
    return frame;
  }
  void TearDown() override {
    GuiTest::TearDown();
    ChangeWorkingFolder(workingFolder_.c_str());
  }
  static std::string StatusText(MainFrame* frame) {
    return TextBytes(frame->GetStatusBar()->GetStatusText(0));
  }

 protected:
  std::string workingFolder_;
};

TEST_F(FrameCommandsTest, SaveSessionAsksOnceThenWritesTheSameFile) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  frame->ConversationPane()->SetValue("bob Says>\nhello\n\n");
  const std::string first = Scratch().File("first.txt");

  wxTEST_DIALOG(SendCommand(frame, ID_SAVE_SESSION), ExpectSavePath(first, "Save this session:"));
  EXPECT_EQ(ReadWhole(first), "bob Says>\nhello\n\n");
  EXPECT_STREQ(app.saveFileName.c_str(), first.c_str());
  EXPECT_STREQ(app.saveFilePath.c_str(), first.c_str());
  EXPECT_EQ(StatusText(frame), "Saved " + first);
  // Nothing the program keeps may come to depend on where a save went.
  const std::string working = ReadWorkingFolder();
  EXPECT_EQ(working, workingFolder_);

  // No dialog the second time (wxTEST_DIALOG fails on an unexpected one).
  frame->ConversationPane()->AppendText("more\n");
  {
    DialogCounter dialogs;
    SendCommand(frame, ID_SAVE_SESSION);
    EXPECT_EQ(dialogs.count, 0);
  }
  EXPECT_EQ(ReadWhole(first), "bob Says>\nhello\n\nmore\n");

  // Save As asks again; a cancel changes nothing.
  wxTEST_DIALOG(SendCommand(frame, ID_SAVE_AS),
                wxExpectDismissableModal<wxFileDialog>(wxID_CANCEL));
  EXPECT_STREQ(app.saveFileName.c_str(), first.c_str());
  EXPECT_EQ(ReadWorkingFolder(), working);

  // Confirmed, the new file is the one later saves write.
  const std::string second = Scratch().File("second.txt");
  wxTEST_DIALOG(SendCommand(frame, ID_SAVE_AS), ExpectSavePath(second, "Save this session as:"));
  EXPECT_EQ(StatusText(frame), "Saved " + second);
  EXPECT_EQ(ReadWorkingFolder(), working);
  frame->ConversationPane()->SetValue("latest\n");
  {
    DialogCounter dialogs;
    SendCommand(frame, ID_SAVE_SESSION);
    EXPECT_EQ(dialogs.count, 0);
  }
  EXPECT_EQ(ReadWhole(second), "latest\n");
  EXPECT_EQ(ReadWhole(first), "bob Says>\nhello\n\nmore\n");
}

TEST_F(FrameCommandsTest, AFailedSaveSaysSoAndKeepsTheFileForTheNextTry) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  // A folder holds the name: nothing can be written there.
  const std::string path = Scratch().File("taken.txt");
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  wxTEST_DIALOG(SendCommand(frame, ID_SAVE_SESSION), ExpectSavePath(path, "Save this session:"),
                ExpectMessageBox("Cannot write to the " + path + " file!"));
  EXPECT_STREQ(app.saveFileName.c_str(), path.c_str());
  EXPECT_NE(StatusText(frame), "Saved " + path);
  // The next save tries the same file without asking.
  wxTEST_DIALOG(SendCommand(frame, ID_SAVE_SESSION),
                ExpectMessageBox("Cannot write to the " + path + " file!"));
}

TEST_F(FrameCommandsTest, TheFileTransferCommandsSayWhyNot) {
  MainFrame* frame = Open();
  AppGlobals& app = frame->App();
  app.allowUploads = 1;
  app.hosting = 1;
  wxTEST_DIALOG(SendCommand(frame, ID_STOP_TRANSFER),
                ExpectMessageBox("No file transfer is in progress\n"
                                 "No clients are currently connected\n "));
  app.hosting = 0;
  app.connected = 1;
  app.chatRoomMode = 1;
  wxTEST_DIALOG(SendCommand(frame, ID_SEND_FILE),
                ExpectMessageBox("Cannot send file to chatroom server\n"
                                 "File sharing is not allowed during chatroom sessions\n "));

  // Connected without a transfer: one busy level ends, then the box.
  app.chatRoomMode = 0;
  MainStatusBar* bar = frame->GetMainStatusBar();
  bar->BeginBusy();
  bar->BeginBusy();
  wxTEST_DIALOG(SendCommand(frame, ID_STOP_TRANSFER),
                ExpectMessageBox("No file transfer is in progress \n"
                                 "You are not currently transferring a file\n "));
  EXPECT_EQ(bar->Rules().Count(), 1);
}

TEST_F(FrameCommandsTest, BrowseFilesOpensTheDownloadsFolder) {
  RecordingPrograms programs;
  programs.Add("xdg-open");
  MainFrame* frame = Open();
  SendCommand(frame, ID_BROWSE_FILES);
  ASSERT_TRUE(programs.WaitForRuns("xdg-open", 1));
  const auto runs = programs.Runs("xdg-open");
  ASSERT_EQ(runs[0].args.size(), 1u);
  EXPECT_EQ(runs[0].args[0], frame->App().downloadsFolder.c_str());
}

TEST_F(FrameCommandsTest, TheSocketBoxShowsTheSystemsFacts) {
  MainFrame* frame = Open();
  const std::string text = SocketInfoText(ReadSocketFacts());
  EXPECT_NE(text.find("System Status: Running\n"), std::string::npos);
  wxTEST_DIALOG(SendCommand(frame, ID_WINSOCK_INFO),
                ExpectMessageBox(ToolkitText(text.c_str()), "WinSock Information"));
}

TEST_F(FrameCommandsTest, TheViewCommandsShowHideAndClear) {
  MainFrame* frame = Open();
  StatusWindow* status = frame->GetStatusWindow();
  ASSERT_NE(status, nullptr);
  SendCommand(frame, ID_VIEW_STATUS);
  EXPECT_TRUE(status->IsShown());
  frame->StatusWindowText()->SetValue("a line\n");
  SendCommand(frame, ID_CLEAR_STATUS);
  EXPECT_TRUE(frame->StatusWindowText()->IsEmpty());
  SendCommand(frame, ID_CLOSE_STATUS);
  EXPECT_FALSE(status->IsShown());

  frame->ConversationPane()->SetValue("something said\n");
  SendCommand(frame, ID_CLEAR);
  EXPECT_TRUE(frame->ConversationPane()->IsEmpty());
}

}  // namespace
