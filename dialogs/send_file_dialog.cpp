/*
 * Builds the file-sending dialog hidden, empties it each time it is shown, and passes its OK
 * button on to the sending steps. The constructor sets only the label texts. CreateSendFileDialog
 * then supplies the host and the first row's label before it calls BuildControls, because the
 * controls copy their texts as they are made and the handlers reach the application state through
 * host_. After that the same dialog is shown and hidden again and again, with ResetAndShow
 * clearing what the last use left.
 */
#include "dialogs/send_file_dialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <new>

#include "app/app_globals.h"
#include "app/window_services.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "windows_common/toolkit_text.h"

namespace {

// The sizes the dialog was drawn at, kept as the least each may take.
constexpr int kDialogWidth = 430;
constexpr int kDialogHeight = 156;
const wxSize kLabelSize(250, 15);
const wxSize kFieldSize(305, 25);
const wxSize kSendFileButtonSize(50, 25);
constexpr int kSendFileGap = 8;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SendFileDialog, wxDialog)
  EVT_BUTTON(kSendFileOkId, SendFileDialog::OnSend)
  EVT_BUTTON(kSendFileCancelId, SendFileDialog::OnCancel)
  EVT_BUTTON(kSendFileBrowseId, SendFileDialog::OnBrowse)
wxEND_EVENT_TABLE()
// clang-format on

SendFileDialog::SendFileDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& position, const wxSize& size, long style,
                               const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {
  // A filler text for each row. The factory replaces row 0 before the label control is made from
  // it.
  for (int row = 0; row < kRows; ++row) rowLabel[row] = "Label";
}

// The controls are the dialog's children: the toolkit destroys them with it.
SendFileDialog::~SendFileDialog() = default;

SendFileDialog* CreateSendFileDialog(wxWindow* parent, DialogHost& host,
                                     const BrowseFlags& browse) {
  // Without memory for the dialog itself the result is null, so a caller has to test it.
  auto* dialog = new (std::nothrow)
      SendFileDialog(parent, kSendFileDialogId, kSendFileTitle, wxPoint(50, 50),
                     wxSize(kDialogWidth, kDialogHeight), kDialogStyle, kSendFileTitle);
  if (dialog == nullptr) return nullptr;
  // Has to be set before the dialog can be used: ResetAndShow and the button handlers dereference
  // it unchecked.
  dialog->host_ = &host;
  dialog->rowLabel[0] = "File to Upload";
  dialog->BuildControls(browse);
  dialog->wxDialog::Show(false);
  return dialog;
}

void SendFileDialog::BuildControls(const BrowseFlags& browse) {
  auto* layout = new wxBoxSizer(wxVERTICAL);
  for (int row = 0; row < kRows; ++row) {
    fileLabel[row] = AtLeast(new wxStaticText(this, wxID_ANY, rowLabel[row]), kLabelSize.x,
                             kLabelSize.y);
    fileText[row] = AtLeast(new wxTextCtrl(this, wxID_ANY, rowValue[row]), kFieldSize.x,
                            kFieldSize.y);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(fileText[row], 1, wxALIGN_CENTER_VERTICAL);
    // A zero flag leaves browseButton[row] null, and the field then has the whole line to itself.
    if (browse[static_cast<size_t>(row)] != 0) {
      browseButton[row] = AtLeast(new wxButton(this, kSendFileBrowseId, "Browse"),
                                  kSendFileButtonSize.x, kSendFileButtonSize.y);
      line->Add(browseButton[row], 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 14);
    }
    layout->Add(fileLabel[row], 0, wxLEFT | wxRIGHT | wxTOP, 11);
    layout->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 11);
  }
  okButton = AtLeast(new wxButton(this, kSendFileOkId, "OK"), kSendFileButtonSize.x,
                     kSendFileButtonSize.y);
  cancelButton = AtLeast(new wxButton(this, kSendFileCancelId, "Cancel"), kSendFileButtonSize.x,
                         kSendFileButtonSize.y);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(okButton, 0, wxRIGHT, 2 * kSendFileGap);
  buttons->Add(cancelButton, 0);
  // Takes up the spare height, which keeps the buttons at the bottom when the dialog is taller
  // than its contents.
  layout->AddStretchSpacer(1);
  layout->Add(buttons, 0, wxALL, 11);
  SetSizer(layout);
  FitAtLeast(this, kDialogWidth, kDialogHeight);
}

// The chosen paths must go together with the field: Send reads the field only when chosenFiles is
// empty, so paths left over would be sent in place of newly typed names.
void SendFileDialog::ResetAndShow() {
  chosenFiles[0].Clear();
  fileText[0]->Clear();
  AppGlobals& app = host_->App();
  app.SetShared(app.uploadList, {});
  Show(true);
  Raise();
}

void SendFileDialog::HidePanel() { Show(false); }

void SendFileDialog::OnSend(wxCommandEvent& /*event*/) {
  Send(host_->App());
}
