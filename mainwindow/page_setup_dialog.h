// PageSetupDialog: the modal "Page Setup" dialog in which the user edits the body font's size and
// family, the left margin, the orientation, the paper and the document name that heads each
// printed page. Accept stores the changed settings in the print settings and the app, copies a
// changed paper or orientation into the program's print data and writes each changed key to the
// configuration file; the document name then shows in field 1 of the frame's status bar.
//
// The main frame makes it once, hidden (CreatePageSetupDialog); Page Setup runs ShowDialog. Every
// hide ends the modal run when there is one, so the handlers also work on a dialog shown modeless.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "mainwindow/page_setup_values.h"

class AppGlobals;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxFrame;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// Window ids. The toolkit takes ids below 32767 only: these are the dialog family's numbers
// without their last two zeros.
inline constexpr int ID_PAGE_SETUP_DIALOG = 9800;
inline constexpr int ID_PS_ACCEPT = 9801;
inline constexpr int ID_PS_CANCEL = 9802;
inline constexpr int ID_PS_CLOSE = 9803;
inline constexpr int ID_PS_DEFAULT = 9804;

class PageSetupDialog : public wxDialog {
 public:
  // The dialog on the state `app`, a child of `frame`, with the toolkit's other window arguments.
  PageSetupDialog(AppGlobals& app, wxFrame& frame, wxWindowID id, const wxString& title,
                  const wxPoint& position, const wxSize& size, long style, const wxString& name);

  // Loads the stored settings, then runs the dialog modally; returns once it is hidden.
  void ShowDialog();
  // Puts the stored settings into the controls.
  void LoadControls();
  // The number of settings the controls change; non-zero means modified.
  int IsModified();
  // Stores and writes the changed settings, shows the document name, then hides the dialog.
  void SaveSettings();
  // Asks about unsaved changes (Yes saves), then hides the dialog.
  void CloseDialog();

  wxSlider* FontSizeSlider() const { return fontSizeSlider; }
  wxSlider* LeftMarginSlider() const { return leftMarginSlider; }
  wxChoice* OrientationChoice() const { return orientationChoice; }
  wxChoice* FontChoice() const { return fontChoice; }
  wxChoice* PaperChoice() const { return paperChoice; }
  wxTextCtrl* DocumentNameText() const { return documentNameText; }

 private:
  friend PageSetupDialog* CreatePageSetupDialog(AppGlobals& app, wxFrame& frame);

  void BuildControls();
  PageSetupValues Stored() const;
  PageSetupValues ReadControls() const;
  void ShowValues(const PageSetupValues& values);
  // Ends the modal run, or hides a dialog shown modeless.
  void HideDialog();

  void OnClose(wxCloseEvent& event);
  void OnCloseButton(wxCommandEvent& event);
  void OnAccept(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnDefault(wxCommandEvent& event);

  AppGlobals& app_;
  wxFrame& frame_;  // the parent, whose status bar shows the document name
  wxStaticText* fontSizeLabel = nullptr;
  wxStaticText* leftMarginLabel = nullptr;
  wxStaticText* orientationLabel = nullptr;
  wxStaticText* fontLabel = nullptr;
  wxStaticText* paperSizeLabel = nullptr;
  wxStaticText* documentNameLabel = nullptr;
  wxSlider* fontSizeSlider = nullptr;
  wxSlider* leftMarginSlider = nullptr;
  wxChoice* orientationChoice = nullptr;
  wxChoice* fontChoice = nullptr;
  wxChoice* paperChoice = nullptr;
  wxTextCtrl* documentNameText = nullptr;
  wxButton* acceptButton = nullptr;
  wxButton* closeButton = nullptr;
  wxButton* cancelButton = nullptr;
  wxButton* defaultButton = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// Builds the dialog and its controls, hidden, on `app` with the stored settings, as a child of
// `frame`; null when it cannot be made.
PageSetupDialog* CreatePageSetupDialog(AppGlobals& app, wxFrame& frame);
