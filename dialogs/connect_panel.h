// ConnectPanel: the modeless dialog through which the user connects to another user's chat line:
// the connection's name, Internet address, port and encryption key, the buttons Connect, Close and
// Help, and the "Previous Connections" list of the stored connections (name only; a double-click
// fills the fields from the stored one, Remove deletes it; after a removal that failed the list
// is read again from the file and the failure reported).
//
// Connect checks the fields, makes them the target of the next connection, records the
// connection in the list (before it is tried, so failed attempts are remembered too), starts the
// chat client thread and waits for it under the event window, whose Cancel stops it.
//
// The main frame makes it once, hidden; closing it only hides it.
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

class DialogHost;
class wxButton;
class wxCloseEvent;
class wxListBox;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

// Window ids (the toolkit takes ids below 32767 only).
inline constexpr int kConnectPanelId = 10000;
inline constexpr int kConnectButtonId = 10001;
inline constexpr int kConnectCloseId = 10002;
inline constexpr int kConnectHelpId = 10003;
inline constexpr int kConnectRemoveId = 10004;
inline constexpr int kConnectListId = 10005;

// The Help button's text.
extern const char kConnectHelpText[];

class ConnectPanel : public wxDialog {
 public:
  // The dialog window alone (no controls: CreateConnectPanel builds them).
  ConnectPanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
               const wxSize& size, long style, const wxString& name);

  // Refills the list from the stored connections (in name order, without regard to letter case;
  // an unreadable record ends the list there) and shows the panel.
  void ShowPanel();

  wxTextCtrl* NameField() const { return nameField_; }
  wxTextCtrl* AddressField() const { return addressField_; }
  wxTextCtrl* PortField() const { return portField_; }
  wxTextCtrl* KeyField() const { return keyField_; }
  wxListBox* List() const { return list_; }

 private:
  friend ConnectPanel* CreateConnectPanel(wxWindow* parent, DialogHost& host);

  // Connect (connect_panel_connect.cpp).
  void OnConnect(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  // A double-click on a line: name, address and port from its stored connection; the key field
  // keeps what it holds (connections are stored without a key).
  void OnSelectConnection(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);

  // Fills the list from the stored connections (see ShowPanel).
  void FillList();
  // The stored name bytes of the selected line; false when no line is selected.
  bool SelectedName(std::string* name) const;

  DialogHost* host_ = nullptr;  // the main frame, which outlives the panel
  wxStaticBox* box_ = nullptr;
  wxTextCtrl* nameField_ = nullptr;
  wxTextCtrl* addressField_ = nullptr;
  wxTextCtrl* portField_ = nullptr;
  wxTextCtrl* keyField_ = nullptr;
  wxStaticText* nameLabel_ = nullptr;
  wxStaticText* addressLabel_ = nullptr;
  wxStaticText* portLabel_ = nullptr;
  wxStaticText* keyLabel_ = nullptr;
  wxStaticText* listLabel_ = nullptr;
  wxListBox* list_ = nullptr;
  wxButton* connectButton_ = nullptr;
  wxButton* closeButton_ = nullptr;
  wxButton* helpButton_ = nullptr;
  wxButton* removeButton_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// Makes the panel, hidden, with its controls; the port and key fields start with the program's
// chat port and session key of `host`'s state, on which the panel works from then on. Connect runs
// in `host`'s event window.
// REQUIRES: GUI thread.
ConnectPanel* CreateConnectPanel(wxWindow* parent, DialogHost& host);
