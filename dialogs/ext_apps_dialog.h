// ExtAppsDialog: the modal dialog "Edit external applications" in which the user sets the web
// browser, the mail client, the file manager, the help program and the help file (a program path,
// a document path, or "Windows default application": open with the desktop's own choice).
//
// The main frame makes it once, hidden (CreateExtAppsDialog), over its state; the Applications
// command runs ShowDialog. Nothing reloads the fields on a show: after Accept or Cancel they hold
// the stored values, after the close box whatever was typed. Accept stores and writes the changed
// rows only. Every hide ends the modal run when there is one, so the handlers also work on a
// dialog shown modeless.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <array>

#include "dialogs/browse_flags.h"
#include "dialogs/ext_app_rows.h"

class AppGlobals;
class DialogHost;
class wxButton;
class wxStaticText;
class wxTextCtrl;

class ExtAppsDialog : public wxDialog {
 public:
  ExtAppsDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                const wxSize& size, long style, const wxString& name);

  // Runs the dialog modally; returns once it is hidden.
  void ShowDialog();
  // storedValue := each row's member of the host's state, defaultValue := its built-in value.
  void CacheValues();

  wxTextCtrl* ValueText(int row) const { return valueText[static_cast<size_t>(row)]; }
  wxButton* BrowseButton(int row) const { return valueBrowseButton[static_cast<size_t>(row)]; }

 private:
  friend ExtAppsDialog* CreateExtAppsDialog(wxWindow* parent, DialogHost& host,
                                            const BrowseFlags& browse);

  void BuildControls(const BrowseFlags& browse);
  // The fields' texts as the program keeps them (UTF-8 bytes).
  ExtAppTexts ShownValues() const;
  void HideDialog();

  void OnAccept(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnDefault(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);

  std::array<wxTextCtrl*, kExtAppRowCount> valueText{};
  std::array<wxStaticText*, kExtAppRowCount> valueLabel{};
  std::array<wxButton*, kExtAppRowCount> valueBrowseButton{};
  std::array<wxString, kExtAppRowCount> valueLabelText;
  std::array<wxString, kExtAppRowCount> valueInitialText;
  wxButton* acceptButton = nullptr;
  wxButton* closeButton = nullptr;
  wxButton* cancelButton = nullptr;
  wxButton* defaultButton = nullptr;
  DialogHost* host_ = nullptr;  // the main frame, which outlives the dialog
  ExtAppTexts storedValue;
  ExtAppTexts defaultValue;

  wxDECLARE_EVENT_TABLE();
};

// Makes the dialog, hidden, with its controls showing the values of `host`'s state, on which it
// works from then on; `browse` gives each file row a Browse button. REQUIRES: GUI thread.
ExtAppsDialog* CreateExtAppsDialog(wxWindow* parent, DialogHost& host, const BrowseFlags& browse);
