// The preferences panel on the screen: its controls in tab order, what it loads, and its buttons
// with their boxes scripted.
#include "dialogs/config_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "dialogs/config_panel_ids.h"
#include "mainwindow/main_frame.h"
#include "tests/dialogs/gui/config_panel_fixture.h"

namespace {

// Both ways to commit, the Accept button and a Yes at the closing question, must end in this same
// text, so the tests share it down to its trailing blanks.
const wxString kPortRefusal =
    "You must enter a valid port number for this connection\nValid port numbers range from 1025 "
    "to 65534\n  ";

// A folder chooser that answers OK with `path`, after moving the working folder as a chooser may.
class ChooseFolder : public wxExpectModalBase<wxDirDialog, ChooseFolder> {
 public:
  // `path` is the answer the panel receives. `wander` is where the process's working folder is
  // left, so that a test can tell whether the panel puts it back.
  ChooseFolder(const wxString& path, const wxString& wander) : path_(path), wander_(wander) {}

 protected:
  // wxWidgets' testing hook calls this in place of showing the chooser, and the value returned
  // becomes the result of its ShowModal. No native window opens.
  int OnInvoked(wxDirDialog* chooser) const override {
    EXPECT_EQ(chooser->GetMessage(), "Selecting a folder location for Quorin files");
    // Without this move the test's later check of the working folder would pass even if the panel
    // restored nothing.
    wxSetWorkingDirectory(wander_);
    // The qualified call goes past a platform's own SetPath, which would act on the native
    // chooser, and stores the path in the base class. The path is thus handed over as given,
    // though the test makes no such folder.
    chooser->wxDirDialogBase::SetPath(path_);
    return wxID_OK;
  }
  wxString GetDefaultDescription() const override { return "folder chooser"; }

 private:
  wxString path_;
  wxString wander_;
};

// A window's kind and text as the test compares them.
std::pair<std::string, std::string> Describe(wxWindow* window) {
  // The class name comes from wxWidgets' run-time class information, so a control swapped for
  // another kind with the same text still fails the comparison. The text is the label and not the
  // contents: text controls are expected with an empty one.
  return {wxString(window->GetClassInfo()->GetClassName()).ToStdString(),
          window->GetLabel().ToStdString()};
}

// Takes direct children only, so a notebook's pages and their controls do not appear in the
// panel's own list. wxWidgets keeps this list in tab order, which lets one vector comparison check
// number, kind, text and order together.
std::vector<std::pair<std::string, std::string>> ChildrenOf(wxWindow* parent) {
  std::vector<std::pair<std::string, std::string>> children;
  for (wxWindow* child : parent->GetChildren()) children.push_back(Describe(child));
  return children;
}

TEST_F(ConfigPanelTest, PagesAndControlsStandInTabOrderWithTheirIds) {
  ConfigPanel* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(panel->GetId(), kConfigPanelId);
  EXPECT_EQ(panel->GetTitle(), "Quorin Config Panel");
  EXPECT_EQ(panel->GetName(), "Quorin Config Panel");
  EXPECT_TRUE(panel->HasFlag(wxCLOSE_BOX));
  EXPECT_GE(panel->GetSize().x, 500);
  EXPECT_GE(panel->GetSize().y, 400);

  const std::vector<std::pair<std::string, std::string>> dialog = {
      {"wxNotebook", ""},     {"wxButton", "Accept"},  {"wxButton", "Close"},
      {"wxButton", "Cancel"}, {"wxButton", "Default"}, {"wxStaticText", "Saving the settings..."}};
  EXPECT_EQ(ChildrenOf(panel), dialog);
  // One id fewer than there are children: the saving text stands last and its id is not checked,
  // hence the bound inside the loop.
  const int ids[] = {kConfigNotebookId, kConfigAcceptId, kConfigCloseId, kConfigCancelId,
                     kConfigDefaultId};
  size_t index = 0;
  for (wxWindow* child : panel->GetChildren()) {
    if (index < std::size(ids)) {
      EXPECT_EQ(child->GetId(), ids[index]);
    }
    ++index;
  }
  EXPECT_FALSE(panel->SavingLabel()->IsShown());  // only while a commit saves

  wxNotebook* notebook = panel->Notebook();
  const std::vector<std::vector<std::pair<std::string, std::string>>> pages = {
      {{"wxStaticText", "Screen Name"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Port Number (Valid Range = 1025 through 65534)"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Encryption Key (Valid Key = 8 to 128 characters)"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Warning Banner"},
       {"wxTextCtrl", ""}},
      {{"wxStaticText", "Quorin Profile Directory"},
       {"wxTextCtrl", ""},
       {"wxButton", "Browse"},
       {"wxCheckBox", "Enable audio alerts"},
       {"wxCheckBox", "Allow file transfers"},
       {"wxCheckBox", "Automatically launch downloaded files"},
       {"wxCheckBox", "Echo my key strokes in client's status frame"}},
      {{"wxStaticText", "Outgoing mail (SMTP) server"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Your E-Mail Address"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Your Public IP Address (optional)"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Your E-Mail username and password is only needed if your ISP "},
       {"wxStaticText", "requires SMTP authentication when sending email messages."},
       {"wxCheckBox", "Remember Username and Password"},
       {"wxStaticText", "Your E-Mail Username"},
       {"wxTextCtrl", ""},
       {"wxStaticText", "Your E-Mail Password"},
       {"wxTextCtrl", ""}},
      {{"wxStaticText", "Check this option to write status messages to a log file"},
       {"wxCheckBox", "Enable logging"}},
      {{"wxRadioBox", "Encryption Mode"}, {"wxCheckBox", "Remember Encryption Key"}},
  };
  const char* titles[] = {"Session", "Program", "E-Mail", "Logging", "Security"};
  // A fatal check, because the loop below asks for pages 0 to 4 and must not run on a notebook
  // with fewer.
  ASSERT_EQ(notebook->GetPageCount(), 5u);
  EXPECT_EQ(notebook->GetSelection(), 0);
  for (size_t page = 0; page < 5; ++page) {
    SCOPED_TRACE(titles[page]);
    EXPECT_EQ(notebook->GetPageText(page), titles[page]);
    EXPECT_EQ(ChildrenOf(notebook->GetPage(page)), pages[page]);
  }
  EXPECT_EQ(notebook->GetPage(1)->FindWindow(kConfigBrowseId)->GetLabel(), "Browse");
  EXPECT_TRUE(panel->MailPasswordField()->HasFlag(wxTE_PASSWORD));
  EXPECT_TRUE(panel->BannerField()->IsMultiLine());
  wxRadioBox* modes = panel->EncryptionModeBox();
  // Fatal for the same reason as the page count: the strings at 0 to 2 are read next.
  ASSERT_EQ(modes->GetCount(), 3u);
  EXPECT_EQ(modes->GetString(0), "128-bit Encryption");
  EXPECT_EQ(modes->GetString(1), "192-bit Encryption");
  EXPECT_EQ(modes->GetString(2), "256-bit Strong Encryption");
  EXPECT_EQ(modes->GetForegroundColour(), *wxRED);

  ShowLoaded(panel, 0, "Session");
  panel->Hide();
}

TEST_F(ConfigPanelTest, LoadingShowsTheConfigurationAndKeepsTheLabels) {
  ConfigPanel* panel = OpenPanel([](AppGlobals& app) {
    app.SetShared(app.smtpPassword, "a stored password");
    app.SetShared(app.smtpUserName, "bob");
    app.encryptionMode = 3;
    app.mailServer = "mail.example.test";
    app.mailPort = 587;
    app.chatPort = 2345;
  });
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->BannerField()->IsEmpty());  // filled only by loading
  // Both range texts are altered after the panel was built. The label checks below then show that
  // loading fills the fields but leaves the labels as they were made.
  App().portRangeText = "changed";
  App().keyRangeText = "changed";
  panel->LoadControls();
  // A stored password is not put into the field. This text appears instead, and the IsModified
  // check below shows that the panel does not take it for an edit.
  EXPECT_EQ(panel->MailPasswordField()->GetValue(), "WHE9206598676");
  EXPECT_EQ(panel->MailUserField()->GetValue(), "bob");
  EXPECT_EQ(panel->MailServerField()->GetValue(), "mail.example.test");
  EXPECT_EQ(panel->PortField()->GetValue(), "2345");
  // Modes count from 1 and the radio box from 0, so mode 3 selects entry 2, the 256-bit one.
  EXPECT_EQ(panel->EncryptionModeBox()->GetStringSelection(), "256-bit Strong Encryption");
  EXPECT_FALSE(panel->BannerField()->IsEmpty());
  EXPECT_EQ(panel->PortLabel()->GetLabel(), "Port Number (Valid Range = 1025 through 65534)");
  EXPECT_EQ(panel->KeyLabel()->GetLabel(), "Encryption Key (Valid Key = 8 to 128 characters)");
  EXPECT_EQ(panel->IsModified(), 0);
  ShowLoaded(panel, 4, "Security");
  panel->Hide();

  // A second load into the same controls must also clear: with no password stored, the text left
  // by the first load has to go, and mode 1 moves the selection back to entry 0.
  App().SetShared(App().smtpPassword, "");
  App().encryptionMode = 1;
  panel->LoadControls();
  EXPECT_TRUE(panel->MailPasswordField()->IsEmpty());
  EXPECT_EQ(panel->EncryptionModeBox()->GetStringSelection(), "128-bit Encryption");
}

TEST_F(ConfigPanelTest, AcceptCommitsOnlyChangesThatPassTheChecks) {
  ConfigPanel* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  ShowLoaded(panel, 1, "Program");
  const std::string before = Ini();

  wxTEST_DIALOG(Press(panel, kConfigAcceptId),
                ExpectMessageBox("There are no changes to commit\n"));
  EXPECT_TRUE(panel->IsShown());

  // 1024 is one below the lowest valid port. The name beside it is acceptable, so the unchanged
  // file below proves that one refused value holds back the whole commit.
  panel->PortField()->ChangeValue("1024");
  panel->ScreenNameField()->ChangeValue("alice");
  wxTEST_DIALOG(Press(panel, kConfigAcceptId), ExpectMessageBox(kPortRefusal));
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(panel->ScreenNameField()->GetValue(), "alice");  // the entries stay
  EXPECT_EQ(Ini(), before);

  // Only the port is corrected. The name typed before the refusal is still in its field and is
  // written by this Accept.
  panel->PortField()->ChangeValue("2000");
  // The commit may outlast the button's handler, so the results are read only after it has ended.
  PressAndSettle(panel, kConfigAcceptId);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(App().chatPort.load(), 2000);
  EXPECT_NE(Ini().find("ScreenName=alice\n"), std::string::npos);
  EXPECT_NE(Ini().find("QuorinPortNumber=2000\n"), std::string::npos);
}

TEST_F(ConfigPanelTest, CloseAsksOnlyAboutChangesAndARefusedYesKeepsThePanelOpen) {
  ConfigPanel* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  const std::string before = Ini();
  const wxString question = "The configuration has been modifed!\nAccept these changes?\n";

  ShowLoaded(panel, 2, "E-Mail");
  {
    // A hook with no expectations reports any dialog that opens as a failure. The block ends its
    // life before the next scripted dialog installs a hook of its own.
    wxTestingModalHook noBox(__FILE__, __LINE__);
    Press(panel, kConfigCloseId);
    noBox.CheckUnmetExpectations();
  }
  EXPECT_FALSE(panel->IsShown());

  ShowLoaded(panel);
  panel->ScreenNameField()->ChangeValue("alice");
  // No drops the entry: the panel hides, and neither the file nor the setting in use changes.
  wxTEST_DIALOG(Press(panel, kConfigCloseId),
                ExpectMessageBox(question, "Program Message", wxID_NO));
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(std::string(App().screenName.c_str()), "Quorin");

  // The close box asks the same; Yes with a refused value keeps the panel and the entries.
  ShowLoaded(panel);
  panel->PortField()->ChangeValue("1024");
  // Built by hand to stand for the window's close box. It must be vetoable, since the panel has to
  // be able to refuse the close when the value is refused.
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, panel->GetId());
  close.SetEventObject(panel);
  close.SetCanVeto(true);
  // The boxes are expected in this order: the Yes starts the commit, and the commit's check of
  // 1024 then brings the refusal.
  wxTEST_DIALOG(panel->ProcessWindowEvent(close),
                ExpectMessageBox(question, "Program Message", wxID_YES),
                ExpectMessageBox(kPortRefusal));
  EXPECT_TRUE(panel->IsShown());
  EXPECT_EQ(panel->PortField()->GetValue(), "1024");
  EXPECT_EQ(Ini(), before);
  // Hiding directly sends no close event, so the entry still pending raises no further question.
  panel->Hide();
}

TEST_F(ConfigPanelTest, DefaultFillsBuiltInValuesThatCancelOrAcceptThenSettle) {
  // Each value starts out different from its built-in one, for example port 2000 against 59152 and
  // logging on against off, so a field that Default skipped would show.
  ConfigPanel* panel = OpenPanel([](AppGlobals& app) {
    app.chatPort = 2000;
    app.enableAudio = 0;
    app.allowUploads = 0;
    app.autoLaunch = 0;
    app.allowViewableKey = 0;
    app.rememberEncryptionKey = 0;
    app.rememberMailUsername = 0;
    app.enableLogging = 1;
    app.encryptionMode = 3;
    app.SetShared(app.sessionKey, "the stored session key");
  });
  ASSERT_NE(panel, nullptr);
  const wxString question = "This will default your configuration!\nContinue?";
  ShowLoaded(panel, 3, "Logging");

  // A No changes nothing.
  wxTEST_DIALOG(Press(panel, kConfigDefaultId),
                ExpectMessageBox(question, "Program Message", wxID_NO));
  EXPECT_EQ(panel->PortField()->GetValue(), "2000");

  wxTEST_DIALOG(Press(panel, kConfigDefaultId),
                ExpectMessageBox(question, "Program Message", wxID_YES));
  EXPECT_EQ(panel->PortField()->GetValue(), "59152");
  EXPECT_EQ(panel->KeyField()->GetValue(), "rt_QZ-83B14");
  // Entry 0 is mode 1, the value checked after the Accept below.
  EXPECT_EQ(panel->EncryptionModeBox()->GetSelection(), 0);
  EXPECT_FALSE(panel->LoggingCheck()->GetValue());
  for (wxCheckBox* check :
       {panel->AudioCheck(), panel->UploadsCheck(), panel->AutoLaunchCheck(),
        panel->EchoKeysCheck(), panel->RememberKeyCheck(), panel->RememberMailCheck()}) {
    EXPECT_TRUE(check->GetValue()) << check->GetLabel();
  }

  // Default has only filled the fields, so Cancel can bring back the settings in use, and nothing
  // counts as modified afterwards.
  Press(panel, kConfigCancelId);
  EXPECT_EQ(panel->PortField()->GetValue(), "2000");
  EXPECT_EQ(panel->KeyField()->GetValue(), "the stored session key");
  EXPECT_EQ(panel->EncryptionModeBox()->GetSelection(), 2);
  EXPECT_TRUE(panel->LoggingCheck()->GetValue());
  EXPECT_EQ(panel->IsModified(), 0);

  // Default is pressed again because Cancel has just discarded its values, and this time they are
  // accepted.
  wxTEST_DIALOG(Press(panel, kConfigDefaultId),
                ExpectMessageBox(question, "Program Message", wxID_YES));
  PressAndSettle(panel, kConfigAcceptId);
  EXPECT_FALSE(panel->IsShown());
  AppGlobals& app = App();
  EXPECT_EQ(app.chatPort.load(), 59152);
  EXPECT_EQ(std::string(app.sessionKey.c_str()), "rt_QZ-83B14");
  EXPECT_EQ(app.encryptionMode.load(), 1);
  EXPECT_EQ(app.enableLogging.load(), 0);
  // The six flags all began at 0, so with flags of 0 or 1 the sum is 6 only if every one was
  // switched on.
  EXPECT_EQ(app.enableAudio.load() + app.allowUploads.load() + app.autoLaunch.load() +
                app.allowViewableKey.load() + app.rememberEncryptionKey.load() +
                app.rememberMailUsername.load(),
            6);
  // In the file flags are written as TRUE or FALSE, while the encryption mode stays a number.
  for (const char* line :
       {"QuorinPortNumber=59152\n", "EncryptionMode=1\n", "EnableLogging=FALSE\n",
        "EnableAudio=TRUE\n", "RememberEncryptionKey=TRUE\n"}) {
    EXPECT_NE(Ini().find(line), std::string::npos) << line;
  }
}

TEST_F(ConfigPanelTest, BrowseFillsTheFolderAndKeepsTheWorkingFolder) {
  ConfigPanel* panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  ShowLoaded(panel);
  // Read before the press, because the scripted chooser moves the process to the scratch folder.
  const wxString working = wxGetCwd();
  const wxString chosen = Scratch().File("chosen");
  wxTEST_DIALOG(Press(panel, kConfigBrowseId), ChooseFolder(chosen, Scratch().Path()));
  EXPECT_EQ(panel->ProfileDirField()->GetValue(), chosen);
  EXPECT_EQ(wxGetCwd(), working);
  panel->Hide();
}

TEST_F(ConfigPanelTest, ShowPanelRunsModallyUntilClosed) {
  ConfigPanel* panel = OpenPanel([](AppGlobals& app) { app.chatPort = 2345; });
  ASSERT_NE(panel, nullptr);
  bool sawModal = false;
  // Queued beforehand because ShowPanel blocks: the step runs from the modal loop's own event
  // handling. Nothing has been edited, so Close asks no question and ends the run.
  panel->CallAfter([&] {
    // The test never loads the controls itself, so finding 2345 in the field shows that ShowPanel
    // does so before the modal run.
    sawModal = panel->IsModal() && panel->PortField()->GetValue() == "2345";
    Press(panel, kConfigCloseId);
  });
  panel->ShowPanel();  // returns once the Close above ended the run
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(panel->IsShown());
}

}  // namespace
