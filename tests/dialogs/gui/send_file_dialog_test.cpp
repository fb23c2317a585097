// The Send A File dialog as the user meets it: its controls, showing and hiding, Browse, OK's
// refusals and its start of the upload run, and Cancel.
#include "dialogs/send_file_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/message_box.h"
#include "tests/common/file_bytes.h"
#include "tests/common/gui_test.h"
#include "tests/common/scratch_folder.h"

namespace {

// RecordBox is a free function that cannot reach the fixture, so the texts are kept at namespace
// scope. The lock lets a box raised on a run's thread be recorded while the test reads the list.
std::mutex gBoxLock;
std::vector<std::string> gBoxes;

void RecordBox(const char* text) {
  std::lock_guard<std::mutex> hold(gBoxLock);
  gBoxes.emplace_back(text);
}

// Hands out a copy made under the lock, so a caller can compare or index it without holding
// anything. The copy does not grow with later boxes: call again after each step. Calling back() or
// front() on the result needs at least one recorded box.
std::vector<std::string> Boxes() {
  std::lock_guard<std::mutex> hold(gBoxLock);
  return gBoxes;
}

std::vector<std::string> Strings(const std::vector<vqString>& list) {
  std::vector<std::string> out;
  for (const vqString& item : list) out.push_back(item.c_str());
  return out;
}

std::vector<std::string> Strings(const wxArrayString& list) {
  std::vector<std::string> out;
  for (const wxString& item : list) out.push_back(item.utf8_string());
  return out;
}

class SendFileDialogTest : public GuiTest {
 protected:
  // The list outlives a single test, so it is emptied before the handler goes in; otherwise a
  // count such as the three boxes expected further down would include those of an earlier test.
  void SetUp() override {
    GuiTest::SetUp();
    {
      std::lock_guard<std::mutex> hold(gBoxLock);
      gBoxes.clear();
    }
    previous_ = vqMessageBox::SetHandler(RecordBox);
  }

  // The earlier handler is put back before the base class tears down, so boxes raised during that
  // step no longer reach RecordBox.
  void TearDown() override {
    vqMessageBox::SetHandler(previous_);
    GuiTest::TearDown();
  }

  // A frame whose side is connected with uploads allowed (the command's own refusals pass).
  void OpenFrame(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    // `adjust` runs after the defaults, so a test can override them as well as add settings such
    // as the home folder.
    frame = OpenScratchFrame([&](AppGlobals& app) {
      app.allowUploads = 1;
      app.connected = 1;
      app.SetShared(app.sessionKey, "correct horse");
      if (adjust) adjust(app);
    });
    dialog = frame->GetSendFileDialog();
    ASSERT_NE(dialog, nullptr);
  }

  // Goes through the frame's command rather than calling Show, so the command's own checks and its
  // emptying of the fields are part of what is tested. A failed ASSERT ends just this helper; the
  // calling test carries on with the failure recorded.
  void ShowDialog() {
    ASSERT_TRUE(SendCommand(frame, ID_SEND_FILE));
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  }

  void Press(int id) { ASSERT_TRUE(SendCommand(dialog, id, wxEVT_BUTTON)); }

  std::vector<std::string> UploadList() {
    return Strings(frame->App().CopyShared(frame->App().uploadList));
  }

  // Returns the full path, the form in which the upload list holds its entries. A name with a
  // folder in it, such as "home/notes.txt", needs that folder created first.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = files.File(name);
    WriteWhole(path, bytes);
    return path;
  }

  ScratchFolder files;
  MainFrame* frame = nullptr;
  SendFileDialog* dialog = nullptr;

 private:
  vqMessageHandler previous_ = nullptr;
};

TEST_F(SendFileDialogTest, IsBuiltHiddenAndTheCommandShowsItEmpty) {
  OpenFrame();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetId(), kSendFileDialogId);
  EXPECT_EQ(dialog->GetTitle(), "Send A File");
  EXPECT_EQ(dialog->GetName(), "Send A File");
  EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
  EXPECT_GE(dialog->GetSize().x, 430);
  EXPECT_GE(dialog->GetSize().y, 156);

  std::vector<std::string> order;
  // Children are listed in the order they were created, which wxWidgets also uses as the default
  // tab order. The expected list therefore fixes label, field, Browse, OK, Cancel, together with
  // the button ids.
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) {
      order.push_back("label:" + label->GetLabel().utf8_string());
    } else if (dynamic_cast<wxTextCtrl*>(child) != nullptr) {
      order.push_back("field");
    } else if (auto* button = dynamic_cast<wxButton*>(child)) {
      order.push_back(button->GetLabel().utf8_string() + ":" + std::to_string(button->GetId()));
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"label:File to Upload", "field", "Browse:103",
                                             "OK:101", "Cancel:102"}));

  // Left over from an earlier show: the command empties them.
  dialog->fileText[0]->SetValue("old.txt");
  dialog->chosenFiles[0].Add("/old.txt");
  frame->App().SetShared(frame->App().uploadList, {vqString("/old.txt")});
  ShowDialog();
  EXPECT_EQ(dialog->fileText[0]->GetValue(), "");
  EXPECT_TRUE(dialog->chosenFiles[0].IsEmpty());
  EXPECT_TRUE(UploadList().empty());
  dialog->fileText[0]->SetValue("/some/file.txt");
  SaveScreenshot(dialog, "send_file_dialog");

  // The close box only hides it.
  dialog->chosenFiles[0].Add("/some/file.txt");
  // Unlike Cancel, which empties the field and both lists, closing keeps the typed text and the
  // chosen files.
  dialog->Close();
  EXPECT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->fileText[0]->GetValue(), "/some/file.txt");
  EXPECT_EQ(Strings(dialog->chosenFiles[0]), std::vector<std::string>{"/some/file.txt"});
}

TEST_F(SendFileDialogTest, OkRefusesEmptyFieldsRunningTransfersAndBadFiles) {
  OpenFrame();
  AppGlobals& app = frame->App();
  ShowDialog();

  Press(kSendFileOkId);
  // Comparing the whole list, not just its last entry, also shows that a single box appeared.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"No file has been selected for upload\n  "});

  // A transfer began while the dialog was open: refused, nothing stopped or started.
  dialog->fileText[0]->SetValue(File("a.txt", "alpha"));
  app.transferActive = 1;
  Press(kSendFileOkId);
  EXPECT_EQ(Boxes().back(), "Cannot send a file\nYou are currently transferring a file\n ");
  EXPECT_EQ(app.transferState.load(), 0);
  EXPECT_EQ(app.sessions->uploadThreadRecord, nullptr);
  EXPECT_TRUE(dialog->IsShown());
  app.transferActive = 0;

  // The partner left while the dialog was open.
  app.connected = 0;
  Press(kSendFileOkId);
  // The boxes so far are one for the empty field, one for the running transfer and one for the
  // missing partner.
  EXPECT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes().back().rfind("Cannot send", 0), 0u) << Boxes().back();
  app.connected = 1;

  // Three files, the third empty: its box, the first two queued, nothing started.
  const std::string first = File("one.txt", "1");
  const std::string second = File("two.txt", "22");
  const std::string empty = File("three.txt", "");
  // The names typed next are bare; the upload folder completes them, so "one.txt" is expected in
  // the list as the full path of the first file.
  app.SetShared(app.uploadDir, vqString(files.Path().c_str()));
  dialog->fileText[0]->SetValue("one.txt, two.txt, three.txt");
  Press(kSendFileOkId);
  EXPECT_EQ(Boxes().back(), "File length equals zero bytes\n" + empty + "\nNothing to upload\n");
  // Names are taken in order, so the good ones before the refused file stay in the list although
  // no run was started. A non-empty upload list is thus no sign of a running upload.
  EXPECT_EQ(UploadList(), (std::vector<std::string>{first, second}));
  EXPECT_TRUE(dialog->chosenFiles[0].IsEmpty());
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(app.transferState.load(), 0);

  // A comma alone names nothing.
  dialog->fileText[0]->SetValue(",");
  Press(kSendFileOkId);
  EXPECT_EQ(Boxes().back(), "Bad file list in send a file dialog\n  ");
}

TEST_F(SendFileDialogTest, BrowseChoosesFilesThatOkSendsWhateverTheFieldSaysLater) {
  OpenFrame();
  AppGlobals& app = frame->App();
  ShowDialog();
  const std::string chosen = File("chosen file.bin", "payload");

  // A cancelled Browse changes nothing, the working folder included.
  dialog->fileText[0]->SetValue("typed");
  const std::string working = wxGetCwd().utf8_string();
  // wxTEST_DIALOG answers the modal file dialog with wxID_CANCEL instead of showing it, and
  // reports a failure if the expected dialog never opens. Without it the test would block inside
  // the dialog.
  wxTEST_DIALOG(Press(kSendFileBrowseId), wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL));
  EXPECT_EQ(dialog->fileText[0]->GetValue(), "typed");
  EXPECT_TRUE(dialog->chosenFiles[0].IsEmpty());
  // The chosen folder is remembered in the ini file, so a cancelled Browse must leave no
  // upload_dir entry there.
  EXPECT_EQ(ReadWhole(app.iniPath.c_str()).find("upload_dir"), std::string::npos);
  EXPECT_EQ(wxGetCwd().utf8_string(), working);

  // What the file chooser hands back once the user picked a file.
  wxArrayString paths;
  paths.Add(wxString::FromUTF8(chosen));
  dialog->TakeChosenPaths(app, paths);
  // The field shows the path in double quotes; the file's name contains a blank.
  EXPECT_EQ(dialog->fileText[0]->GetValue().utf8_string(), "\"" + chosen + "\"");
  // The folder part of the chosen path becomes the upload folder, both in memory and in the ini
  // file.
  EXPECT_EQ(std::string(app.CopyShared(app.uploadDir).c_str()), files.Path());
  EXPECT_NE(ReadWhole(app.iniPath.c_str()).find("upload_dir=" + files.Path()), std::string::npos);

  // The field edited afterwards: OK still takes the chosen file, and starts the upload run.
  dialog->fileText[0]->SetValue("something else");
  Press(kSendFileOkId);
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list here.
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(UploadList(), std::vector<std::string>{chosen});
  EXPECT_EQ(Strings(dialog->chosenFiles[0]), std::vector<std::string>{chosen});
  // Without a chat connection the run's request fails and the run ends by itself.
  EXPECT_TRUE(PumpUntil([&] { return app.transferState.load() == 0; }));
}

// "~/" names the home start-up settled, whatever HOME says by now (here: nothing).
TEST_F(SendFileDialogTest, TildeNamesTheHomeSettledAtStartUp) {
  const std::string home = files.File("home");
  std::filesystem::create_directory(home);
  const std::string wanted = File("home/notes.txt", "notes");
  const std::string upload = files.File("uploads");
  std::filesystem::create_directory(upload);
  OpenFrame([&](AppGlobals& app) {
    app.homeFolder = home.c_str();
    // A second folder is set as the upload folder on purpose: if "~/notes.txt" were completed with
    // it, the path would differ from the wanted one.
    app.uploadDir = upload.c_str();
  });
  const char* const saved = getenv("HOME");
  // The value is copied before unsetenv, which may invalidate what getenv returned. Afterwards the
  // pointer is only compared with null, to tell an unset HOME from an empty one.
  const std::string savedHome = saved != nullptr ? saved : "";
  ASSERT_EQ(unsetenv("HOME"), 0);
  ShowDialog();
  dialog->fileText[0]->SetValue("~/notes.txt");
  Press(kSendFileOkId);
  // HOME belongs to the whole process, so it is restored before the expectations. The ASSERTs
  // inside ShowDialog and Press leave just those helpers, so this line is still reached when one
  // of them fails.
  if (saved != nullptr) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_EQ(UploadList(), std::vector<std::string>{wanted});
  EXPECT_TRUE(PumpUntil([&] { return frame->App().transferState.load() == 0; }));
}

TEST_F(SendFileDialogTest, CancelWithNothingPendingOnlyEmptiesAndHides) {
  OpenFrame();
  AppGlobals& app = frame->App();
  ShowDialog();
  dialog->fileText[0]->SetValue("a.txt");
  dialog->chosenFiles[0].Add("/a.txt");
  app.SetShared(app.uploadList, {vqString("/a.txt")});
  // The hand-over is armed with no upload run started and transferState not set by the test, which
  // is how Cancel can tell it from a request of its own.
  ASSERT_TRUE(app.transferHandoff.Arm());  // a receiving run's hand-over
  Press(kSendFileCancelId);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->fileText[0]->GetValue(), "");
  EXPECT_TRUE(dialog->chosenFiles[0].IsEmpty());
  EXPECT_TRUE(UploadList().empty());
  EXPECT_TRUE(app.transferHandoff.Pending()) << "a receiving run is never refused from here";
  // No run exists to take the hand-over back, so the test that armed it does so.
  app.transferHandoff.Disarm();
}

}  // namespace
