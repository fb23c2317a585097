/*
 * Lets the user edit the external application settings in one dialog that is made hidden and then
 * shown again as needed. CreateExtAppsDialog copies the program's values into the dialog and
 * builds the controls. From then on the commands compare the fields with storedValue, the values
 * last taken from the program. Accept alone writes to the program and its configuration; Cancel,
 * Default and Browse change only the fields, and Close refuses to leave while there are edits.
 */
#include "dialogs/ext_apps_dialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <new>

#include "app/app_globals.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/keep_working_folder.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char kCaption[] = "Program Message";
constexpr const char kExtAppsTitle[] = "Edit external applications";

}  // namespace

ExtAppsDialog::ExtAppsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                             const wxPoint& position, const wxSize& size, long style,
                             const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {
  // Placeholders: CreateExtAppsDialog overwrites both for every row before the controls are built
  // from them.
  valueLabelText.fill("Label");
  valueInitialText.fill("Value");
}

// Takes the comparison base and the built-in texts from the program's state through the row table.
// It needs host_, and it leaves the fields alone.
void ExtAppsDialog::CacheValues() {
  const AppGlobals& app = host_->App();
  for (int r = 0; r < kExtAppRowCount; ++r) {
    const ExtAppRow& row = kExtAppRows[static_cast<size_t>(r)];
    storedValue[static_cast<size_t>(r)] = app.*row.member;
    defaultValue[static_cast<size_t>(r)] = ExtAppBuiltInValue(app, row);
  }
}

// Reads valueLabelText and valueInitialText once, while creating the controls; changing them
// afterwards does not alter what is shown. `browse` has one flag per row, in table order.
void ExtAppsDialog::BuildControls(const BrowseFlags& browse) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  // Created in tab order: label, field and Browse of each row, then the button row.
  for (size_t r = 0; r < kExtAppRowCount; ++r) {
    valueLabel[r] = AtLeast(new wxStaticText(this, wxID_ANY, valueLabelText[r]), 250, 15);
    valueText[r] = AtLeast(new wxTextCtrl(this, wxID_ANY, valueInitialText[r]), 305, 25);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(valueText[r], 1, wxEXPAND);
    // A row with flag 0 gets no button, and its field, with proportion 1, takes the whole line.
    if (browse[r] != 0) {
      valueBrowseButton[r] =
          AtLeast(new wxButton(this, kExtAppRows[r].browseId, "Browse"), 50, 25);
      line->Add(valueBrowseButton[r], 0, wxLEFT, 14);
    }
    column->Add(valueLabel[r], 0, wxLEFT | wxRIGHT | wxTOP, 11);
    column->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT, 11);
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  acceptButton = AtLeast(new wxButton(this, kExtAppsAcceptId, "Accept"), 50, 25);
  closeButton = AtLeast(new wxButton(this, kExtAppsCloseId, "Close"), 50, 25);
  cancelButton = AtLeast(new wxButton(this, kExtAppsCancelId, "Cancel"), 50, 25);
  defaultButton = AtLeast(new wxButton(this, kExtAppsDefaultId, "Default"), 50, 25);
  for (wxButton* button : {acceptButton, closeButton, cancelButton, defaultButton}) {
    buttons->Add(button, 0, wxRIGHT, 16);
  }
  column->Add(buttons, 0, wxALL, 11);
  // FitAtLeast works on the dialog's sizer, so it has to come after SetSizer.
  SetSizer(column);
  FitAtLeast(this, 430, 396);
}

// REQUIRES: BuildControls ran, as the fields are used without a null check.
ExtAppTexts ExtAppsDialog::ShownValues() const {
  ExtAppTexts texts;
  for (size_t r = 0; r < kExtAppRowCount; ++r) texts[r] = valueText[r]->GetValue();
  return texts;
}

// ShowModal returns only when HideDialog has ended the modal loop. A call that comes while the
// dialog is already up just brings it to the front.
void ExtAppsDialog::ShowDialog() {
  if (IsShown()) {
    Raise();
    return;
  }
  ShowModal();
}

void ExtAppsDialog::HideDialog() {
  // EndModal is valid only for a dialog running modally, and it is what makes ShowModal return; a
  // dialog shown in another way is simply hidden.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

void ExtAppsDialog::OnAccept(wxCommandEvent&) {
  AppGlobals& app = host_->App();
  const ExtAppTexts shown = ShownValues();
  // One writer for the command: a key the file cannot take is reported once; the value still
  // applies for this run.
  ConfigKeyWriter writer(app);
  // The changed rows are worked out once, before the loop, against the values last cached. With
  // only the mail client edited the list is {1}, and one member and one key are written; with no
  // edits nothing is written.
  for (int r : ChangedRows(storedValue, shown)) {
    const ExtAppRow& row = kExtAppRows[static_cast<size_t>(r)];
    app.*row.member = shown[static_cast<size_t>(r)];
    writer.WriteText(row.key, app.*row.member);
  }
  // Makes the accepted values the new comparison base. Without it the next Close would still
  // report them as changes, and Cancel would put the old texts back.
  CacheValues();
  HideDialog();
}

// With edits pending the dialog stays open, so the user has to choose Accept or Cancel; without
// any it closes at once.
void ExtAppsDialog::OnClose(wxCommandEvent&) {
  if (!ChangedRows(storedValue, ShownValues()).empty()) {
    wxMessageBox(
        "The configuration has been modifed!\nClick Accept to keep these changes.\nClick Cancel "
        "to ignore these changes.",
        kCaption, wxOK | wxICON_EXCLAMATION | wxCENTRE, this);
    return;
  }
  HideDialog();
}

// The dialog object and its fields are used again at the next showing, so rejected edits must be
// undone here or they would reappear then. Only rows that differ are touched.
void ExtAppsDialog::OnCancel(wxCommandEvent&) {
  for (int r : ChangedRows(storedValue, ShownValues())) {
    valueText[static_cast<size_t>(r)]->ChangeValue(ToolkitText(storedValue[static_cast<size_t>(r)]));
  }
  HideDialog();
}

void ExtAppsDialog::OnDefault(wxCommandEvent&) {
  if (wxMessageBox("This will default your configuration!\nContinue?", kCaption,
                   wxYES_NO | wxICON_EXCLAMATION | wxCENTRE, this) == wxNO) {
    return;
  }
  // Fills the fields only. storedValue keeps the old values, so the defaults count as edits:
  // Accept stores them and Cancel takes them back.
  for (size_t r = 0; r < kExtAppRowCount; ++r) {
    valueText[r]->ChangeValue(ToolkitText(defaultValue[r]));
  }
}

void ExtAppsDialog::OnBrowse(wxCommandEvent& event) {
  // The table numbers the Browse ids in row order, so one handler serves all rows: id 22228 less
  // 22226 gives 2, the File Manager row. The check below keeps other ids from indexing outside the
  // table.
  const int r = event.GetId() - kExtAppsFirstBrowseId;
  if (r < 0 || r >= kExtAppRowCount) return;
  const wxString baseFolder = ToolkitText(host_->App().baseFolder);
  // Made before the chooser and destroyed after it, so it covers the chooser's whole life.
  const KeepWorkingFolder keep;
  {
    // "*" lists every file: installed programs mostly have no dot in their names.
    wxFileDialog chooser(this, kExtAppRows[static_cast<size_t>(r)].browseTitle, baseFolder, "",
                         "*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // When the user leaves the chooser without picking a file, the field keeps its text. A picked
    // path is only an edit until Accept.
    if (chooser.ShowModal() == wxID_OK) {
      valueText[static_cast<size_t>(r)]->ChangeValue(chooser.GetPath());
    }
  }
}

// Returns null when the dialog cannot be allocated, so the caller must check. The order inside
// matters: host_ before CacheValues, which reads the program's state through it, and the label and
// value texts before BuildControls, which puts them into the controls.
ExtAppsDialog* CreateExtAppsDialog(wxWindow* parent, DialogHost& host, const BrowseFlags& browse) {
  auto* dialog =
      new (std::nothrow) ExtAppsDialog(parent, kExtAppsDialogId, kExtAppsTitle, wxPoint(50, 50),
                                       wxSize(430, 396), kDialogStyle, kExtAppsTitle);
  if (dialog == nullptr) return nullptr;
  dialog->host_ = &host;
  const AppGlobals& app = host.App();
  for (size_t r = 0; r < kExtAppRowCount; ++r) {
    dialog->valueLabelText[r] = kExtAppRows[r].label;
    dialog->valueInitialText[r] = ToolkitText(app.*kExtAppRows[r].member);
  }
  dialog->CacheValues();
  dialog->BuildControls(browse);
  dialog->Hide();
  return dialog;
}

// clang-format off
wxBEGIN_EVENT_TABLE(ExtAppsDialog, wxDialog)
  EVT_BUTTON(kExtAppsAcceptId, ExtAppsDialog::OnAccept)
  EVT_BUTTON(kExtAppsCloseId, ExtAppsDialog::OnClose)
  EVT_BUTTON(kExtAppsCancelId, ExtAppsDialog::OnCancel)
  EVT_BUTTON(kExtAppsDefaultId, ExtAppsDialog::OnDefault)
  EVT_BUTTON(kExtAppsFirstBrowseId + 0, ExtAppsDialog::OnBrowse)
  EVT_BUTTON(kExtAppsFirstBrowseId + 1, ExtAppsDialog::OnBrowse)
  EVT_BUTTON(kExtAppsFirstBrowseId + 2, ExtAppsDialog::OnBrowse)
  EVT_BUTTON(kExtAppsFirstBrowseId + 3, ExtAppsDialog::OnBrowse)
  EVT_BUTTON(kExtAppsFirstBrowseId + 4, ExtAppsDialog::OnBrowse)
wxEND_EVENT_TABLE()
// clang-format on
