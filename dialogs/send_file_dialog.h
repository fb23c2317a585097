// SendFileDialog: the modeless dialog "Send A File" in which the user names the files to send to
// the chat partner, typed into its field (names separated by commas) or picked with Browse. OK
// checks every file, queues the accepted paths in the state's uploadList, starts the file cipher
// with the session key and starts the upload run; Cancel withdraws a request still waiting for
// the partner's answer.
//
// The main frame makes it once, hidden (CreateSendFileDialog), over its state; its Send A File
// command calls ResetAndShow. The close box only hides it: the field and the chosen files stay.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "dialogs/browse_flags.h"

class AppGlobals;
class DialogHost;
class wxButton;
class wxStaticText;
class wxTextCtrl;

inline constexpr int kSendFileDialogId = 100;
inline constexpr int kSendFileOkId = 101;
inline constexpr int kSendFileCancelId = 102;
inline constexpr int kSendFileBrowseId = 103;

// The title, also the window's name.
inline constexpr const char* kSendFileTitle = "Send A File";

class SendFileDialog : public wxDialog {
 public:
  // The dialog has one file row; each per-row member is an array of that many.
  static constexpr int kRows = 1;

  SendFileDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                 const wxSize& size, long style, const wxString& name);
  ~SendFileDialog() override;

  // Empties the chosen files, the field and the host state's uploadList, then shows the dialog.
  void ResetAndShow();
  void HidePanel();
  // Browse's accepted choice: the chosen files, the field showing them quoted, and their folder
  // as the upload folder (also written to the configuration file). REQUIRES: paths not
  // empty.
  void TakeChosenPaths(AppGlobals& app, const wxArrayString& paths);

  wxTextCtrl* fileText[kRows] = {};
  // The full paths chosen with Browse, or read from the field by OK: the list OK checks.
  wxArrayString chosenFiles[kRows];
  wxStaticText* fileLabel[kRows] = {};
  wxButton* browseButton[kRows] = {};
  wxString rowLabel[kRows];
  wxString rowValue[kRows];
  wxButton* okButton = nullptr;
  wxButton* cancelButton = nullptr;

 private:
  friend SendFileDialog* CreateSendFileDialog(wxWindow* parent, DialogHost& host,
                                              const BrowseFlags& browse);

  // The controls in tab order, laid out by sizers.
  void BuildControls(const BrowseFlags& browse);
  void OnBrowse(wxCommandEvent& event);
  void OnSend(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  // OK's steps on the shared state.
  void Send(AppGlobals& app);
  // Fills chosenFiles from the field; false (refused, shown) when it gives no file.
  bool ReadField(AppGlobals& app);
  // Checks each chosen file and queues the accepted ones; false at the first refused file.
  bool QueueChosenFiles(AppGlobals& app);
  // Starts the file cipher, marks this side as the sender and starts the upload run.
  void StartUpload(AppGlobals& app);

  DialogHost* host_ = nullptr;  // the main frame, which outlives the dialog

  wxDECLARE_EVENT_TABLE();
};

// Makes the dialog, hidden, with its controls, working on `host`'s state; `browse` gives each file
// row a Browse button. REQUIRES: GUI thread.
SendFileDialog* CreateSendFileDialog(wxWindow* parent, DialogHost& host,
                                     const BrowseFlags& browse);
