// The page setup on the screen: what it loads, what Accept stores and writes, and its questions.
#include "mainwindow/page_setup_dialog.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/print_settings.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/print_data.h"
#include "support/files/message_box.h"
#include "tests/common/gui_test.h"

namespace {

// Kept at file level because RecordMessage is a plain function and has no fixture to write to.
// OpenDialog empties it, so a test sees only its own messages.
std::vector<std::string> recordedMessages;
void RecordMessage(const char* text) { recordedMessages.emplace_back(text); }

const wxString kQuestion = "The configuration has been modifed!\nAccept these changes?\n";

// Works on the process-wide gPrintSettings and message handler, which OpenDialog saves and
// TearDown puts back.
class PageSetupDialogTest : public GuiTest {
 protected:
  // Each test must call this exactly once. Without it TearDown would write a default PrintSettings
  // over the shared one and install a null handler; a second call would save RecordMessage as the
  // handler to go back to. The dialog is returned unshown, and `ini`, when given, becomes the
  // whole content of the configuration file.
  PageSetupDialog* OpenDialog(const char* ini = nullptr) {
    saved_ = *gPrintSettings;
    recordedMessages.clear();
    previousHandler_ = vqMessageBox::SetHandler(RecordMessage);
    frame_ = OpenScratchFrame([ini](AppGlobals& app) {
      app.statusOutputEnabled = 1;
      app.printDocumentName = "Conversation";
      if (ini != nullptr) {
        FILE* file = fopen(app.iniPath.c_str(), "w");
        fputs(ini, file);
        fclose(file);
      }
    });
    PageSetupDialog* dialog = frame_->GetPageSetupDialog();
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  // Shows the dialog without a modal run, so the test can go on working its controls; ShowDialog
  // would not return until the dialog was closed.
  void ShowLoaded(PageSetupDialog* dialog) {
    dialog->LoadControls();
    dialog->Show();
    PumpUntil([dialog] { return dialog->IsShownOnScreen(); });
  }
  static void Press(PageSetupDialog* dialog, int id) { SendCommand(dialog, id, wxEVT_BUTTON); }
  std::string Ini() const { return ReadWhole(frame_->App().iniPath.c_str()); }
  // Without a status window this gives an empty string, so a search for a report fails as a normal
  // check instead of dereferencing null.
  std::string Reports() const {
    return frame_->StatusWindowText() != nullptr
               ? frame_->StatusWindowText()->GetValue().utf8_string()
               : std::string();
  }

  void TearDown() override {
    GuiTest::TearDown();
    vqMessageBox::SetHandler(previousHandler_);
    *gPrintSettings = saved_;
    // These follow the restored settings: Accept also changes the paper and orientation in the
    // program's print data, which would otherwise keep the test's values.
    CopyPrintOrientation();
    CopyPrintPaper();
  }

  // Set by OpenDialog; Ini and Reports dereference it, so neither may be called earlier.
  MainFrame* frame_ = nullptr;
  PrintSettings saved_;
  vqMessageHandler previousHandler_ = nullptr;
};

TEST_F(PageSetupDialogTest, ControlsStandInTabOrderAndShowTheStoredSettings) {
  gPrintSettings->fontSize = 12;
  // The slider holds whole numbers, so 7.9 is shown as 7, cut off and not rounded to 8. The
  // control then differs from the stored value as soon as it is loaded.
  gPrintSettings->leftMargin = 7.9f;
  gPrintSettings->portrait = 0;
  gPrintSettings->fontIndex = 3;
  gPrintSettings->paperIndex = 2;
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetId(), ID_PAGE_SETUP_DIALOG);
  EXPECT_EQ(dialog->GetTitle(), "Page Setup");
  EXPECT_EQ(dialog->GetName(), "Page Setup");
  EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
  std::vector<std::string> labels;
  // Children are listed in creation order, which is also the default tab order. Each becomes
  // "class:label"; sliders, choices and the text field have no label, so nothing follows their
  // colon.
  for (wxWindow* child : dialog->GetChildren()) {
    labels.push_back(wxString(child->GetClassInfo()->GetClassName()).ToStdString() + ":" +
                     child->GetLabel().ToStdString());
  }
  const std::vector<std::string> expected = {
      "wxStaticText:Font Size",   "wxSlider:",     "wxStaticText:Left Margin", "wxSlider:",
      "wxStaticText:Orientation", "wxChoice:",     "wxStaticText:Font",        "wxChoice:",
      "wxStaticText:Paper Size",  "wxChoice:",     "wxStaticText:Document name", "wxTextCtrl:",
      "wxButton:Accept",          "wxButton:Cancel", "wxButton:Close",         "wxButton:Default"};
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(dialog->FindWindow(ID_PS_DEFAULT)->GetLabel(), "Default");
  EXPECT_EQ(dialog->FontSizeSlider()->GetMax(), 20);
  EXPECT_EQ(dialog->FontChoice()->GetString(5), "System");

  ShowLoaded(dialog);
  EXPECT_EQ(dialog->FontSizeSlider()->GetValue(), 12);
  EXPECT_EQ(dialog->LeftMarginSlider()->GetValue(), 7);
  EXPECT_EQ(dialog->OrientationChoice()->GetStringSelection(), "Landscape");
  EXPECT_EQ(dialog->FontChoice()->GetStringSelection(), "Modern");
  EXPECT_EQ(dialog->PaperChoice()->GetStringSelection(), "Tabloid");
  EXPECT_EQ(dialog->DocumentNameText()->GetValue(), "Conversation");
  EXPECT_EQ(dialog->IsModified(), 1);  // the margin's fraction cannot be shown
  SaveScreenshot(dialog, "page_setup_dialog");
  dialog->Hide();
}

TEST_F(PageSetupDialogTest, AcceptWritesOnlyTheChangedKeyAndShowsTheName) {
  // The text ends with a newline, so a key appended to the file starts on a line of its own.
  PageSetupDialog* dialog = OpenDialog("ScreenName=alice\n");
  ASSERT_NE(dialog, nullptr);
  ShowLoaded(dialog);
  const std::string before = Ini();

  Press(dialog, ID_PS_ACCEPT);
  // Comparing the whole list also proves that the message came just once.
  EXPECT_EQ(recordedMessages, std::vector<std::string>{"There are no changes to commit\n  "});
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(Ini(), before);

  // SetSelection sends no event, so the dialog has to find the change by comparing its controls
  // with the stored settings when Accept is pressed.
  dialog->PaperChoice()->SetSelection(4);
  Press(dialog, ID_PS_ACCEPT);
  EXPECT_FALSE(dialog->IsShown());
  // The whole file is compared, not searched: one added line shows that the unchanged settings
  // were not written and that ScreenName was kept.
  EXPECT_EQ(Ini(), before + "mswpPaperSize=A4\n");
  EXPECT_EQ(gPrintSettings->paperIndex, 4);
  EXPECT_EQ(ProgramPrintData().GetPaperId(), wxPAPER_A4);
  EXPECT_EQ(ProgramPrintData().GetOrientation(), wxPORTRAIT);
  EXPECT_EQ(frame_->GetStatusBar()->GetStatusText(1), "Conversation");
}

TEST_F(PageSetupDialogTest, AKeyTheFileCannotHoldIsReportedAndStillApplies) {
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  ShowLoaded(dialog);
  const std::string before = Ini();
  dialog->OrientationChoice()->SetSelection(0);
  // The file cannot hold this name because of the '#'. The orientation is changed in the same
  // Accept to show that one key's failure does not stop another from being written.
  dialog->DocumentNameText()->ChangeValue("a # b");
  Press(dialog, ID_PS_ACCEPT);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_NE(Ini().find("mswpOrientation=Landscape\n"), std::string::npos);
  EXPECT_EQ(Ini().find("mswpDocumentName"), std::string::npos);
  EXPECT_STREQ(frame_->App().printDocumentName.c_str(), "a # b");
  EXPECT_EQ(gPrintSettings->portrait, 0);
  EXPECT_EQ(ProgramPrintData().GetOrientation(), wxLANDSCAPE);
  const std::string report =
      std::string("Cannot write configuration file ") + frame_->App().iniPath.c_str();
  EXPECT_NE(Reports().find(report), std::string::npos) << Reports();
}

TEST_F(PageSetupDialogTest, DefaultThenCloseAsksAndOnlyYesSaves) {
  // Both differ from the defaults, so Default has something to change: size 14 becomes 9, and
  // paper 3 (A3) becomes 0 (Letter).
  gPrintSettings->fontSize = 14;
  gPrintSettings->paperIndex = 3;
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  const std::string before = Ini();

  ShowLoaded(dialog);
  Press(dialog, ID_PS_DEFAULT);
  EXPECT_EQ(dialog->FontSizeSlider()->GetValue(), 9);
  EXPECT_EQ(dialog->PaperChoice()->GetStringSelection(), "Letter");
  EXPECT_EQ(dialog->DocumentNameText()->GetValue(), "Conversation");  // never reset
  wxTEST_DIALOG(Press(dialog, ID_PS_CLOSE), ExpectMessageBox(kQuestion, "Program Message", wxID_NO));
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(Ini(), before);
  // Default touched only the controls. The stored size is still 14, so the reload below brings
  // back 14 and A3.
  EXPECT_EQ(gPrintSettings->fontSize, 14);
  dialog->LoadControls();
  EXPECT_EQ(dialog->FontSizeSlider()->GetValue(), 14);
  EXPECT_EQ(dialog->PaperChoice()->GetStringSelection(), "A3");

  // The close box asks the same; Yes saves.
  ShowLoaded(dialog);
  Press(dialog, ID_PS_DEFAULT);
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, dialog->GetId());
  close.SetEventObject(dialog);
  // Lets the handler veto the close, as it may when a user closes the window; the dialog is hidden
  // and must live on, since the test still uses it.
  close.SetCanVeto(true);
  wxTEST_DIALOG(dialog->ProcessWindowEvent(close),
                ExpectMessageBox(kQuestion, "Program Message", wxID_YES));
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(gPrintSettings->fontSize, 9);
  EXPECT_EQ(gPrintSettings->paperIndex, 0);
  EXPECT_NE(Ini().find("mswpFontSize=9\n"), std::string::npos);
  EXPECT_NE(Ini().find("mswpPaperSize=Letter\n"), std::string::npos);
}

TEST_F(PageSetupDialogTest, CancelBringsTheStoredValuesBackAndStaysOpen) {
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  ShowLoaded(dialog);
  dialog->FontSizeSlider()->SetValue(20);
  dialog->FontChoice()->SetSelection(4);
  // Differs from the stored name only in its first letter's case, so the count of 3 (size, font,
  // name) also shows that names are compared with case.
  dialog->DocumentNameText()->ChangeValue("conversation");
  EXPECT_EQ(dialog->IsModified(), 3);
  Press(dialog, ID_PS_CANCEL);
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(dialog->IsModified(), 0);
  EXPECT_EQ(dialog->DocumentNameText()->GetValue(), "Conversation");
  dialog->Hide();
}

TEST_F(PageSetupDialogTest, ShowDialogReturnsAfterItsModalRun) {
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // Queued before the modal run starts, because ShowDialog blocks this function. The run's own
  // event loop executes it, and Accept then ends the run.
  dialog->CallAfter([dialog] {
    dialog->LeftMarginSlider()->SetValue(15);
    SendCommand(dialog, ID_PS_ACCEPT, wxEVT_BUTTON);
  });
  dialog->ShowDialog();
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(gPrintSettings->leftMargin, 15.0f);
  EXPECT_NE(Ini().find("mswpLeftMargin=15\n"), std::string::npos);
}

TEST_F(PageSetupDialogTest, ThePageSetupCommandShowsTheDialog) {
  PageSetupDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  bool sawModal = false;
  // The flag is captured by reference; it is read only after SendCommand has returned, which
  // happens once Close has ended the modal run.
  dialog->CallAfter([dialog, &sawModal] {
    sawModal = dialog->IsModal();
    SendCommand(dialog, ID_PS_CLOSE, wxEVT_BUTTON);
  });
  SendCommand(frame_, ID_PAGE_SETUP);
  EXPECT_TRUE(sawModal);
  EXPECT_FALSE(dialog->IsShown());
}

}  // namespace
