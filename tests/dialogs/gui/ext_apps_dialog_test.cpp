// The external applications dialog on the screen: its rows, what Accept writes, its questions and
// the Browse chooser.
#include "dialogs/ext_apps_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/utils.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

namespace {

const wxString kCloseMessage =
    "The configuration has been modifed!\nClick Accept to keep these changes.\nClick Cancel to "
    "ignore these changes.";
const wxString kDefaultQuestion = "This will default your configuration!\nContinue?";
// Zero-based row index, used for ValueText() and Fields() alike. With five rows this is the last
// one, and its Browse button has the id kExtAppsFirstBrowseId + 4.
constexpr int kHelpFileRow = 4;

// A file chooser that checks its title and folder, moves the working folder as a chooser may,
// and answers with `answer` (and `path` on OK).
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
 public:
  ChooseFile(const wxString& title, const wxString& folder, int answer, const wxString& path = "")
      : title_(title), folder_(folder), answer_(answer), path_(path) {}

 protected:
  // The modal hook calls this in place of showing the chooser, and the returned value becomes the
  // result of ShowModal(). The checks therefore see the chooser exactly as the dialog set it up,
  // before any user step.
  int OnInvoked(wxFileDialog* chooser) const override {
    EXPECT_EQ(chooser->GetMessage(), title_);
    EXPECT_EQ(chooser->GetDirectory(), folder_);
    EXPECT_EQ(chooser->GetWildcard(), "*");
    EXPECT_TRUE(chooser->HasFlag(wxFD_FILE_MUST_EXIST));
    // Done before the answer is looked at, so a cancelled chooser moves the folder as well.
    // Without this move the wxGetCwd() checks in the Browse test would pass even if the dialog
    // never restored the folder.
    wxSetWorkingDirectory("/");
    if (answer_ == wxID_OK) {
      // GTK's chooser takes a new path in the background: give it time to arrive.
      chooser->SetPath(path_);
      // At most 500 rounds of 10 ms, so the wait gives up after roughly five seconds. Yield() lets
      // the toolkit handle the events that deliver the path; sleeping alone would never let it
      // arrive. The check after the loop reports a path that did not come.
      for (int i = 0; i < 500 && chooser->GetPath() != path_; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
      }
      EXPECT_EQ(chooser->GetPath(), path_);
    }
    return answer_;
  }
  wxString GetDefaultDescription() const override { return "file chooser"; }

 private:
  wxString title_;
  wxString folder_;
  int answer_;
  wxString path_;
};

// Each test calls OpenDialog() first: it sets frame_, which App() dereferences. After that a test
// edits fields directly, presses buttons by id, and compares three places: the fields, the values
// in AppGlobals and the text of the ini file.
class ExtAppsDialogTest : public GuiTest {
 protected:
  // Rows 0 and 4 get values of their own, so that a test can tell a stored value from a default.
  // The null check is EXPECT_NE because ASSERT_NE needs a function returning void; each test
  // therefore asserts the result again before using it.
  ExtAppsDialog* OpenDialog() {
    frame_ = OpenScratchFrame([](AppGlobals& app) {
      app.webBrowser = "firefox";
      app.helpFile = "/opt/quorin/docs/index.htm";
    });
    ExtAppsDialog* dialog = frame_->GetExtAppsDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // Show() returns at once, which lets the test go on to edit and press in plain sequence.
  // ShowDialog() blocks until the dialog ends, so the test that uses it has to queue its steps
  // beforehand.
  void ShowModeless(ExtAppsDialog* dialog) {
    dialog->Show();
    PumpUntil([dialog] { return dialog->IsShownOnScreen(); });
  }
  static void Press(ExtAppsDialog* dialog, int id) { SendCommand(dialog, id, wxEVT_BUTTON); }
  // Reads the file afresh on each call. Tests keep an earlier result and compare the whole text,
  // which also catches a stray write to some other key.
  std::string Ini() const { return ReadWhole(Scratch().File("quorin.ini")); }
  // The values as the fields show them now, in row order and as UTF-8. An edit that was not
  // accepted appears here but not in App().
  std::vector<std::string> Fields(ExtAppsDialog* dialog) const {
    std::vector<std::string> fields;
    for (int r = 0; r < kExtAppRowCount; ++r) {
      fields.push_back(dialog->ValueText(r)->GetValue().utf8_string());
    }
    return fields;
  }
  AppGlobals& App() { return frame_->App(); }

  // Null until OpenDialog() has run.
  MainFrame* frame_ = nullptr;
};

TEST_F(ExtAppsDialogTest, RowsStandInTabOrderWithTheStoredValues) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetId(), kExtAppsDialogId);
  EXPECT_EQ(dialog->GetTitle(), "Edit external applications");
  EXPECT_EQ(dialog->GetName(), "Edit external applications");
  EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
  // Each child becomes "class:label", so one comparison covers kind, text and order. GetChildren()
  // lists windows in creation order, which is also the default tab order. Five rows of three
  // controls and four closing buttons make 19 entries.
  std::vector<std::string> children;
  for (wxWindow* child : dialog->GetChildren()) {
    children.push_back(wxString(child->GetClassInfo()->GetClassName()).ToStdString() + ":" +
                       child->GetLabel().ToStdString());
  }
  std::vector<std::string> expected;
  for (const ExtAppRow& row : kExtAppRows) {
    expected.push_back(std::string("wxStaticText:") + row.label);
    // The text field has no label, so nothing follows the colon; its value is checked separately
    // through Fields().
    expected.push_back("wxTextCtrl:");
    expected.push_back("wxButton:Browse");
  }
  for (const char* label : {"Accept", "Close", "Cancel", "Default"}) {
    expected.push_back(std::string("wxButton:") + label);
  }
  EXPECT_EQ(children, expected);
  // The Browse ids run without gaps, from kExtAppsFirstBrowseId for row 0 to that id + 4 for the
  // help file. The Browse test relies on this when it adds a row index to the first id.
  for (int r = 0; r < kExtAppRowCount; ++r) {
    EXPECT_EQ(dialog->BrowseButton(r)->GetId(), kExtAppsFirstBrowseId + r);
  }
  // OpenDialog() sets only the first and last rows; the three between show the text that stands
  // for an unset program.
  EXPECT_EQ(Fields(dialog),
            (std::vector<std::string>{"firefox", "Windows default application",
                                      "Windows default application",
                                      "Windows default application",
                                      "/opt/quorin/docs/index.htm"}));
  ShowModeless(dialog);
  SaveScreenshot(dialog, "ext_apps_dialog");
  dialog->Hide();
}

TEST_F(ExtAppsDialogTest, AcceptStoresAndWritesOnlyTheChangedRows) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string before = Ini();
  ShowModeless(dialog);
  // Accept with no edit still hides the dialog but must leave the file byte for byte as it was.
  Press(dialog, kExtAppsAcceptId);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(Ini(), before);

  ShowModeless(dialog);
  dialog->ValueText(kHelpFileRow)->ChangeValue("/srv/help/start.htm");
  Press(dialog, kExtAppsAcceptId);
  EXPECT_FALSE(dialog->IsShown());
  // The old text plus exactly one line: the web browser was set to "firefox" in memory only, and
  // since its row was not edited it must not be written here.
  EXPECT_EQ(Ini(), before + "HelpFileName=/srv/help/start.htm\n");
  EXPECT_STREQ(App().helpFile.c_str(), "/srv/help/start.htm");

  // What was accepted is the stored value now: Close finds nothing changed.
  ShowModeless(dialog);
  {
    // A hook with no expectations turns any modal box into a test failure. Its scope ends right
    // after the press, so it does not affect later dialogs.
    wxTestingModalHook noBox(__FILE__, __LINE__);
    Press(dialog, kExtAppsCloseId);
    noBox.CheckUnmetExpectations();
  }
  EXPECT_FALSE(dialog->IsShown());
}

TEST_F(ExtAppsDialogTest, AValueTheFileCannotHoldIsReportedAndStillApplies) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // The report is read from the status window at the end, so status output is switched on before
  // Accept.
  App().statusOutputEnabled = 1;
  ShowModeless(dialog);
  dialog->ValueText(0)->ChangeValue("browser # new");
  // A second, writable edit shows that the failed row 0 does not stop the rows after it: both
  // values reach App(), but only this one reaches the file.
  dialog->ValueText(1)->ChangeValue("mutt");
  Press(dialog, kExtAppsAcceptId);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_STREQ(App().webBrowser.c_str(), "browser # new");
  EXPECT_STREQ(App().mailClient.c_str(), "mutt");
  // The key must be absent altogether, not present with a value cut off at the '#'.
  EXPECT_EQ(Ini().find("WebBrowser"), std::string::npos);
  EXPECT_NE(Ini().find("MailClient=mutt\n"), std::string::npos);
  const std::string reports = frame_->StatusWindowText()->GetValue().utf8_string();
  const std::string report = std::string("Cannot write configuration file ") + App().iniPath.c_str();
  EXPECT_NE(reports.find(report), std::string::npos) << reports;
}

TEST_F(ExtAppsDialogTest, CloseWarnsAboutChangesAndCancelRevertsThem) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string before = Ini();
  // Taken before the edit, since Cancel has to bring back these values in every row.
  const std::vector<std::string> stored = Fields(dialog);
  ShowModeless(dialog);
  dialog->ValueText(1)->ChangeValue("mutt");
  // The message box only warns. After OK the dialog stays open with "mutt" still in the field,
  // which gives the user the choice between Accept and Cancel.
  wxTEST_DIALOG(Press(dialog, kExtAppsCloseId),
                wxExpectModal<wxMessageDialog>(wxOK).Describe("modification message"));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(dialog->ValueText(1)->GetValue(), "mutt");

  Press(dialog, kExtAppsCancelId);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(Fields(dialog), stored);
  EXPECT_EQ(Ini(), before);
  EXPECT_STREQ(App().mailClient.c_str(), "Windows default application");
}

TEST_F(ExtAppsDialogTest, DefaultFillsTheBuiltInValuesOnlyOnYes) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string before = Ini();
  const std::vector<std::string> stored = Fields(dialog);
  ShowModeless(dialog);
  // No comes first, while the fields still hold their stored values; after a Yes, a wrongly
  // handled No would leave the same defaults and go unnoticed.
  wxTEST_DIALOG(Press(dialog, kExtAppsDefaultId),
                ExpectMessageBox(kDefaultQuestion, "Program Message", wxID_NO));
  EXPECT_EQ(Fields(dialog), stored);

  wxTEST_DIALOG(Press(dialog, kExtAppsDefaultId),
                ExpectMessageBox(kDefaultQuestion, "Program Message", wxID_YES));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(Fields(dialog)[0], "Windows default application");
  // The help file has its own default, taken from App().defaultHelpFile, unlike the program rows
  // with their shared text.
  EXPECT_EQ(Fields(dialog)[kHelpFileRow], std::string(App().defaultHelpFile.c_str()));
  EXPECT_STREQ(App().webBrowser.c_str(), "firefox");  // nothing stored before Accept
  EXPECT_EQ(Ini(), before);
  dialog->Hide();
}

TEST_F(ExtAppsDialogTest, BrowseFillsOnlyItsFieldAndLeavesTheWorkingFolder) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const wxString base = wxString::FromUTF8(App().baseFolder.c_str());
  // Recorded before the first chooser runs, because ChooseFile moves the process to "/".
  const wxString working = wxGetCwd();
  const std::string program = Scratch().File("browser");  // a program name without a dot
  // The chooser accepts existing files only, so an empty one is created for it to pick.
  FILE* file = fopen(program.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  ShowModeless(dialog);
  wxTEST_DIALOG(Press(dialog, kExtAppsFirstBrowseId),
                ChooseFile("Browsing for Web Browser Application...", base, wxID_OK,
                           wxString::FromUTF8(program)));
  EXPECT_EQ(Fields(dialog)[0], program);
  EXPECT_EQ(wxGetCwd(), working);
  EXPECT_STREQ(App().webBrowser.c_str(), "firefox");

  // This snapshot already holds the browsed program in row 0, so the cancelled chooser below must
  // keep that edit as well as the help file.
  const std::vector<std::string> shown = Fields(dialog);
  wxTEST_DIALOG(Press(dialog, kExtAppsFirstBrowseId + kHelpFileRow),
                ChooseFile("Browsing for Help File...", base, wxID_CANCEL));
  EXPECT_EQ(Fields(dialog), shown);
  EXPECT_EQ(wxGetCwd(), working);
  dialog->Hide();
}

TEST_F(ExtAppsDialogTest, TheCloseBoxHidesAndKeepsTheEditForTheNextShow) {
  ExtAppsDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string before = Ini();
  // Queued before ShowDialog(), because that call blocks; its own event loop then runs the lambda.
  // Without a queued close the test would hang there.
  dialog->CallAfter([dialog] {
    dialog->ValueText(2)->ChangeValue("nautilus");
    dialog->Close();  // the close box
  });
  dialog->ShowDialog();
  EXPECT_FALSE(dialog->IsShown());
  // The close box differs from Cancel: the field keeps "nautilus", while neither App() nor the
  // file has it.
  EXPECT_EQ(dialog->ValueText(2)->GetValue(), "nautilus");
  EXPECT_STREQ(App().fileManager.c_str(), "Windows default application");
  EXPECT_EQ(Ini(), before);

  bool sawModal = false;
  // The second show makes no edit of its own. Accept must find and store the "nautilus" left by
  // the first show. The reference to sawModal stays valid because ShowDialog() returns before the
  // variable goes out of scope.
  dialog->CallAfter([dialog, &sawModal] {
    sawModal = dialog->IsModal();
    SendCommand(dialog, kExtAppsAcceptId, wxEVT_BUTTON);
  });
  dialog->ShowDialog();
  EXPECT_TRUE(sawModal);
  EXPECT_STREQ(App().fileManager.c_str(), "nautilus");
  EXPECT_EQ(Ini(), before + "FileManager=nautilus\n");
}

}  // namespace
