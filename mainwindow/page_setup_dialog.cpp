/*
 * Moves the page settings between their store and the controls. Stored takes the current settings,
 * ShowValues puts values into the controls and ReadControls takes them back; a change is a
 * difference between Stored and ReadControls, worked out anew on each use. Accept and a Yes at
 * closing both go through SaveSettings, the one place here that alters the settings. The dialog
 * object lives on between uses, so ShowDialog reloads the controls each time and closing only
 * hides it. BuildControls must run before any method that touches a control.
 */
#include "mainwindow/page_setup_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <new>

#include "app/app_globals.h"
#include "app/print_settings.h"
#include "dialogs/dialog_layout.h"
#include "mainwindow/print_choices.h"
#include "mainwindow/print_data.h"
#include "support/files/message_box.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char kCaption[] = "Program Message";

// Items keep the table's order, so a selection index is also the table index held in
// PageSetupValues.
wxChoice* MakeChoice(wxWindow* parent, const PrintChoiceItem* items, int count) {
  auto* choice = new wxChoice(parent, wxID_ANY);
  for (int i = 0; i < count; ++i) choice->Append(items[i].text);
  return AtLeast(choice, 95, 25);
}

wxSlider* MakeSlider(wxWindow* parent) {
  auto* slider = new wxSlider(parent, wxID_ANY, kPageSetupSliderMin, kPageSetupSliderMin,
                              kPageSetupSliderMax, wxDefaultPosition, wxDefaultSize, wxSL_LABELS);
  return AtLeast(slider, 155, -1);
}

}  // namespace

PageSetupDialog::PageSetupDialog(AppGlobals& app, wxFrame& frame, wxWindowID id,
                                 const wxString& title, const wxPoint& position,
                                 const wxSize& size, long style, const wxString& name)
    : wxDialog(&frame, id, title, position, size, style, name), app_(app), frame_(frame) {}

void PageSetupDialog::BuildControls() {
  auto* grid = new wxFlexGridSizer(2, wxSize(6, 8));
  // Created in tab order: each label before its control.
  fontSizeLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Font Size"), -1, -1);
  fontSizeSlider = MakeSlider(this);
  grid->Add(fontSizeLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(fontSizeSlider, 0, wxALIGN_CENTER_VERTICAL);
  leftMarginLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Left Margin"), -1, -1);
  leftMarginSlider = MakeSlider(this);
  grid->Add(leftMarginLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(leftMarginSlider, 0, wxALIGN_CENTER_VERTICAL);
  orientationLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Orientation"), -1, -1);
  orientationChoice = MakeChoice(this, kOrientationChoices, kOrientationChoiceCount);
  grid->Add(orientationLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(orientationChoice, 0, wxALIGN_CENTER_VERTICAL);
  fontLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Font"), 70, 15);
  fontChoice = MakeChoice(this, kFontChoices, kFontChoiceCount);
  grid->Add(fontLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(fontChoice, 0, wxALIGN_CENTER_VERTICAL);
  paperSizeLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Paper Size"), 70, 15);
  paperChoice = MakeChoice(this, kPaperChoices, kPaperChoiceCount);
  grid->Add(paperSizeLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(paperChoice, 0, wxALIGN_CENTER_VERTICAL);
  documentNameLabel = AtLeast(new wxStaticText(this, wxID_ANY, "Document name"), 89, 15);
  documentNameText = AtLeast(new wxTextCtrl(this, wxID_ANY, ""), 200, 25);
  grid->Add(documentNameLabel, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(documentNameText, 1, wxEXPAND);
  // The second column takes the extra width, and in it only the document name expands; the sliders
  // and choices keep their size.
  grid->AddGrowableCol(1);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  acceptButton = AtLeast(new wxButton(this, ID_PS_ACCEPT, "Accept"), 50, 25);
  cancelButton = AtLeast(new wxButton(this, ID_PS_CANCEL, "Cancel"), 50, 25);
  closeButton = AtLeast(new wxButton(this, ID_PS_CLOSE, "Close"), 50, 25);
  defaultButton = AtLeast(new wxButton(this, ID_PS_DEFAULT, "Default"), 50, 25);
  for (wxButton* button : {acceptButton, cancelButton, closeButton, defaultButton}) {
    buttons->Add(button, 0, wxRIGHT, 16);
  }

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 1, wxEXPAND | wxALL, 10);
  column->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(column);
  FitAtLeast(this, 350, 310);
}

// Dereferences gPrintSettings, so that must be set before CreatePageSetupDialog, which loads the
// controls.
PageSetupValues PageSetupDialog::Stored() const {
  return StoredPageSetupValues(*gPrintSettings, app_);
}

PageSetupValues PageSetupDialog::ReadControls() const {
  PageSetupValues values;
  values.fontSize = fontSizeSlider->GetValue();
  values.leftMargin = static_cast<float>(leftMarginSlider->GetValue());
  // A choice with nothing selected gives -1 (wxNOT_FOUND), for which PageSetupChanges writes an
  // empty word.
  values.portrait = orientationChoice->GetSelection();
  values.fontIndex = fontChoice->GetSelection();
  values.paperIndex = paperChoice->GetSelection();
  values.documentName = documentNameText->GetValue();
  return values;
}

// Fits the values to the controls first: a font size of 30 shows as 20, a margin of 10.5 as 10.
void PageSetupDialog::ShowValues(const PageSetupValues& values) {
  const PageSetupValues shown = ShownPageSetupValues(values);
  fontSizeSlider->SetValue(shown.fontSize);
  leftMarginSlider->SetValue(static_cast<int>(shown.leftMargin));
  orientationChoice->SetSelection(shown.portrait);
  fontChoice->SetSelection(shown.fontIndex);
  paperChoice->SetSelection(shown.paperIndex);
  // ChangeValue sets the text without sending a text event, unlike SetValue.
  documentNameText->ChangeValue(ToolkitText(shown.documentName));
}

void PageSetupDialog::LoadControls() { ShowValues(Stored()); }

void PageSetupDialog::ShowDialog() {
  // Runs before the shown check, so calling this on an open dialog replaces unsaved edits with the
  // stored settings.
  LoadControls();
  if (IsShown()) {
    Raise();
    return;
  }
  ShowModal();
}

void PageSetupDialog::HideDialog() {
  // EndModal is valid only during a modal run; it makes the ShowModal call in ShowDialog return,
  // and the code passed is ignored there.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

// Compares with the settings as stored, not as shown, so a stored margin of 10.5 counts as one
// change even before the user touches its slider.
int PageSetupDialog::IsModified() {
  return static_cast<int>(PageSetupChanges(Stored(), ReadControls()).size());
}

void PageSetupDialog::SaveSettings() {
  AppGlobals& app = app_;
  const PageSetupValues shown = ReadControls();
  // One writer for the command: a key the file cannot take is reported once; the value still
  // applies for this run.
  ConfigKeyWriter writer(app);
  // The list is worked out once before the loop, so applying one change does not affect the rest.
  // Each change reaches the settings first, so that the copies into the print data follow the new
  // paper and orientation.
  for (const PageSetupChange& change : PageSetupChanges(Stored(), shown)) {
    ApplyPageSetupChange(change.field, shown, *gPrintSettings, app);
    if (change.field == PageSetupField::kPaper) CopyPrintPaper();
    if (change.field == PageSetupField::kOrientation) CopyPrintOrientation();
    writer.WriteText(change.key, change.value);
  }
  frame_.SetStatusText(ToolkitText(app.printDocumentName), 1);
  HideDialog();
}

void PageSetupDialog::CloseDialog() {
  // A No leaves the settings alone, and the edits vanish when ShowDialog next reloads the
  // controls.
  if (IsModified() != 0 &&
      wxMessageBox("The configuration has been modifed!\nAccept these changes?\n", kCaption,
                   wxYES_NO | wxICON_QUESTION | wxCENTRE, this) == wxYES) {
    SaveSettings();
  }
  // After a Yes, SaveSettings has hidden the dialog already; this call serves a No and an
  // unchanged dialog.
  HideDialog();
}

void PageSetupDialog::OnClose(wxCloseEvent& event) {
  // A forced close asks nothing, so unsaved edits are dropped.
  if (!event.CanVeto()) {
    HideDialog();  // the frame destroys the dialog with itself
    return;
  }
  event.Veto();  // the dialog is kept, hidden
  CloseDialog();
}

void PageSetupDialog::OnCloseButton(wxCommandEvent&) { CloseDialog(); }

void PageSetupDialog::OnAccept(wxCommandEvent&) {
  if (IsModified() != 0) {
    SaveSettings();
    return;
  }
  // Without changes the dialog stays open behind the message.
  vqMessageBox::Show("There are no changes to commit\n", " ", " ");
}

// Goes back to the stored settings and leaves the dialog open.
void PageSetupDialog::OnCancel(wxCommandEvent&) { LoadControls(); }

// Changes the controls only; the defaults take effect through Accept or a Yes at closing.
void PageSetupDialog::OnDefault(wxCommandEvent&) {
  ShowValues(DefaultPageSetupValues(Stored()));
}

PageSetupDialog* CreatePageSetupDialog(AppGlobals& app, wxFrame& frame) {
  auto* dialog = new (std::nothrow)
      PageSetupDialog(app, frame, ID_PAGE_SETUP_DIALOG, "Page Setup", wxPoint(50, 50),
                      wxSize(350, 310), kDialogStyle, "Page Setup");
  if (dialog == nullptr) return nullptr;
  // The controls must exist before LoadControls, which dereferences their pointers; the
  // constructor leaves them null.
  dialog->BuildControls();
  dialog->LoadControls();
  dialog->Hide();
  return dialog;
}

// clang-format off
wxBEGIN_EVENT_TABLE(PageSetupDialog, wxDialog)
  EVT_CLOSE(PageSetupDialog::OnClose)
  EVT_BUTTON(ID_PS_ACCEPT, PageSetupDialog::OnAccept)
  EVT_BUTTON(ID_PS_CANCEL, PageSetupDialog::OnCancel)
  EVT_BUTTON(ID_PS_CLOSE, PageSetupDialog::OnCloseButton)
  EVT_BUTTON(ID_PS_DEFAULT, PageSetupDialog::OnDefault)
wxEND_EVENT_TABLE()
// clang-format on
