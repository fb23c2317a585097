// ChatRoomConnectPanel: the modeless dialog through which the user logs on to a chatroom server.
// It asks for the chatroom account (user name and password) and the server's Internet address and
// port, keeps the server, the port and (on request) the account, makes the password the session
// key and runs the chatroom client's log-on while the event window shows its progress.
//
// The main frame makes it once, hidden; the chat panel's ChatRoom button shows it through
// ShowPanel. The close box and Close only hide it.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

class DialogHost;
class wxButton;
class wxCheckBox;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

// Window ids (the toolkit takes ids below 32767 only).
inline constexpr int kChatRoomPanelId = 12957;
inline constexpr int kChatRoomConnectId = 12958;
inline constexpr int kChatRoomCloseId = 12959;

class ChatRoomConnectPanel : public wxDialog {
 public:
  // The dialog window with these arguments; no control yet (CreateChatRoomConnectPanel makes them).
  ChatRoomConnectPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style,
                       const wxString& name);
  ~ChatRoomConnectPanel() override;

  // Fills the fields from the state (the port always; the server, the user name and the opened
  // password when there are any, else the field keeps what it held; the Remember flag) and shows
  // the dialog. A stored password that cannot be opened is reported ("Error decrypting stored
  // user password" and the cipher error) and its field kept as it was.
  void ShowPanel();

  // The controls, in the order the dialog declares them (null until made).
  wxStaticBox* connectionBox = nullptr;
  wxTextCtrl* userNameText = nullptr;
  wxTextCtrl* passwordText = nullptr;
  wxTextCtrl* portText = nullptr;
  wxTextCtrl* hostText = nullptr;
  wxCheckBox* rememberCheck = nullptr;
  wxStaticText* accountPrompt = nullptr;
  wxStaticText* userNameLabel = nullptr;
  wxStaticText* passwordLabel = nullptr;
  wxStaticText* serverPrompt = nullptr;
  wxStaticText* portLabel = nullptr;
  wxStaticText* hostLabel = nullptr;
  wxButton* connectButton = nullptr;
  wxButton* closeButton = nullptr;

 private:
  friend ChatRoomConnectPanel* CreateChatRoomConnectPanel(wxWindow* parent, DialogHost& host);

  // Checks the fields and the session state (refusing with a box), stores the entries, then runs
  // the log-on with the event window.
  void OnConnect(wxCommandEvent& event);
  // Hides the dialog.
  void OnClose(wxCommandEvent& event);
  // The close box: hides the dialog (a forced close destroys it).
  void OnCloseWindow(wxCloseEvent& event);

  DialogHost* host_ = nullptr;  // the main frame, which outlives the dialog

  wxDECLARE_EVENT_TABLE();
};

// Makes the dialog with its controls, hidden; null when it cannot be made. The main frame calls it
// once, as `host`.
ChatRoomConnectPanel* CreateChatRoomConnectPanel(wxWindow* parent, DialogHost& host);
