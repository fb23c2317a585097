// The preferences panel's loading, reading and handlers.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "app/app_globals.h"
#include "dialogs/config_panel.h"
#include "dialogs/config_panel_ids.h"
#include "dialogs/preference_commit.h"
#include "dialogs/preference_values.h"
#include "support/files/message_box.h"
#include "windows_common/keep_working_folder.h"
#include "windows_common/toolkit_text.h"

namespace {

vqString FieldBytes(const wxTextCtrl* field) {
  vqString bytes;
  bytes = field->GetValue();
  return bytes;
}

void SetField(wxTextCtrl* field, const vqString& bytes) { field->ChangeValue(ToolkitText(bytes)); }

int ModeOfChoice(int choice) { return choice + kFirstEncryptionMode; }

// A mode the panel does not offer shows as the first choice (the toolkit refuses others).
int ChoiceOfMode(int mode) {
  return mode >= kFirstEncryptionMode && mode <= kLastEncryptionMode ? mode - kFirstEncryptionMode
                                                                     : 0;
}

}  // namespace

PreferenceValues ConfigPanel::ReadValues() const {
  PreferenceValues values;
  values.screenName = FieldBytes(screenNameField);
  values.portText = FieldBytes(portField);
  values.sessionKey = FieldBytes(keyField);
  values.banner = FieldBytes(bannerField);
  values.profileFolder = FieldBytes(profileDirField);
  values.audio = audioCheck->GetValue() ? 1 : 0;
  values.uploads = uploadsCheck->GetValue() ? 1 : 0;
  values.autoLaunch = autoLaunchCheck->GetValue() ? 1 : 0;
  values.echoKeys = echoKeysCheck->GetValue() ? 1 : 0;
  values.mailServer = FieldBytes(mailServerField);
  values.returnAddress = FieldBytes(returnAddressField);
  values.ipAddress = FieldBytes(ipAddressField);
  values.rememberMail = rememberMailCheck->GetValue() ? 1 : 0;
  values.mailUser = FieldBytes(mailUserField);
  values.mailPassword = FieldBytes(mailPasswordField);
  values.logging = loggingCheck->GetValue() ? 1 : 0;
  values.encryptionMode = ModeOfChoice(encryptionModeBox->GetSelection());
  values.rememberKey = rememberKeyCheck->GetValue() ? 1 : 0;
  return values;
}

void ConfigPanel::ShowValues(const PreferenceValues& values) {
  SetField(screenNameField, values.screenName);
  SetField(portField, values.portText);
  SetField(keyField, values.sessionKey);
  SetField(bannerField, values.banner);
  SetField(mailServerField, values.mailServer);
  SetField(returnAddressField, values.returnAddress);
  SetField(ipAddressField, values.ipAddress);
  SetField(profileDirField, values.profileFolder);
  SetField(mailUserField, values.mailUser);
  SetField(mailPasswordField, values.mailPassword);
  audioCheck->SetValue(values.audio != 0);
  uploadsCheck->SetValue(values.uploads != 0);
  loggingCheck->SetValue(values.logging != 0);
  autoLaunchCheck->SetValue(values.autoLaunch != 0);
  echoKeysCheck->SetValue(values.echoKeys != 0);
  rememberKeyCheck->SetValue(values.rememberKey != 0);
  rememberMailCheck->SetValue(values.rememberMail != 0);
  encryptionModeBox->SetSelection(ChoiceOfMode(values.encryptionMode));
}

void ConfigPanel::LoadControls() { ShowValues(StoredPreferenceValues(app_)); }

void ConfigPanel::ShowPanel() {
  if (IsShown()) {
    Raise();
    return;
  }
  LoadControls();
  ShowModal();
}

void ConfigPanel::HidePanel() {
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

int ConfigPanel::IsModified() { return PreferencesModified(app_, ReadValues()); }

bool ConfigPanel::StartCommit() {
  if (committing_) return false;
  // Set before the checks: a box they show turns the event loop, and the frame's close must wait
  // for the whole commit.
  committing_ = true;
  if (!StartPreferenceCommit(app_, ReadValues(), *rewriter_,
                             [this](int applied) { EndCommit(applied); })) {
    EndCommit(0);  // refused: the entries stay for the user to mend
    return false;
  }
  ShowSaving(true);
  return true;
}

void ConfigPanel::EndCommit(int applied) {
  committing_ = false;
  ShowSaving(false);
  const bool closeAsked = std::exchange(closeAsked_, false);
  if (applied != 0 || closeAsked) HidePanel();
}

void ConfigPanel::ShowSaving(bool saving) {
  wxWindow* const controls[] = {notebook, acceptButton, closeButton, cancelButton, defaultButton};
  for (wxWindow* control : controls) control->Enable(!saving);
  savingLabel->Show(saving);
  Layout();
}

void ConfigPanel::ConfirmClose() {
  if (IsModified() != 0) {
    const int answer =
        wxMessageBox("The configuration has been modifed!\nAccept these changes?\n",
                     kMessageBoxCaption, wxYES_NO | wxICON_QUESTION | wxCENTRE, this);
    if (answer == wxYES) {
      (void)StartCommit();  // its end hides the panel, as after Accept
      return;
    }
  }
  HidePanel();
}

// While a commit saves, the buttons' handlers do nothing: the panel takes no input then.

void ConfigPanel::OnAccept(wxCommandEvent&) {
  if (committing_) return;
  if (IsModified() == 0) {
    wxMessageBox("There are no changes to commit\n", kMessageBoxCaption, wxOK | wxCENTRE, this);
    return;
  }
  (void)StartCommit();  // its end hides the panel when every setting was applied
}

void ConfigPanel::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    HidePanel();  // the frame destroys the panel with itself
    return;
  }
  event.Veto();  // the panel is kept, hidden
  // The window manager's close is not input: honoured once the commit has ended.
  if (committing_) {
    closeAsked_ = true;
    return;
  }
  ConfirmClose();
}

void ConfigPanel::OnCloseButton(wxCommandEvent&) {
  if (!committing_) ConfirmClose();
}

void ConfigPanel::OnCancel(wxCommandEvent&) {
  if (!committing_) LoadControls();
}

void ConfigPanel::OnDefault(wxCommandEvent&) {
  if (committing_) return;
  // Only a Yes acts: the box can also be dismissed.
  if (wxMessageBox("This will default your configuration!\nContinue?", kMessageBoxCaption,
                   wxYES_NO | wxICON_EXCLAMATION | wxCENTRE, this) != wxYES) {
    return;
  }
  PreferenceValues values = ReadValues();
  PutBuiltInPreferences(app_, values);
  ShowValues(values);
}

void ConfigPanel::OnBrowse(wxCommandEvent&) {
  if (committing_) return;
  const KeepWorkingFolder keep;
  wxDirDialog chooser(this, "Selecting a folder location for Quorin files",
                      ToolkitText(app_.baseFolder), wxDD_DEFAULT_STYLE);
  if (chooser.ShowModal() == wxID_OK) profileDirField->ChangeValue(chooser.GetPath());
}

// clang-format off
wxBEGIN_EVENT_TABLE(ConfigPanel, wxDialog)
  EVT_CLOSE(ConfigPanel::OnClose)
  EVT_BUTTON(kConfigAcceptId, ConfigPanel::OnAccept)
  EVT_BUTTON(kConfigCloseId, ConfigPanel::OnCloseButton)
  EVT_BUTTON(kConfigCancelId, ConfigPanel::OnCancel)
  EVT_BUTTON(kConfigDefaultId, ConfigPanel::OnDefault)
  EVT_BUTTON(kConfigBrowseId, ConfigPanel::OnBrowse)
wxEND_EVENT_TABLE()
// clang-format on
