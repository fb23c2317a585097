// The chatroom connection dialog: its controls and layout, showing and hiding it. The Connect
// button's work is in chat_room_connect.cpp.
#include "dialogs/chat_room_connect_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/sealed_string.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "support/text/wipe_on_exit.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char* kRoomTitle = "QuorinRoom Connection Panel";
// Used twice in CreateChatRoomConnectPanel: as the size the dialog is constructed with and, once
// the sizers are in place, as arguments of FitAtLeast.
constexpr int kRoomWidth = 400;
constexpr int kRoomHeight = 340;
constexpr int kRoomGap = 5;

// Takes the pointer by reference, so the panel's own member is null afterwards and cannot be
// deleted a second time. Deleting null does nothing, so a control that was never made passes
// through.
template <typename Control>
void DeleteControl(Control*& control) {
  delete control;
  control = nullptr;
}

// A row of a label and its field.
void AddRow(wxFlexGridSizer* grid, wxStaticText* label, wxTextCtrl* field) {
  grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(field, 1, wxEXPAND);
}

}  // namespace

wxBEGIN_EVENT_TABLE(ChatRoomConnectPanel, wxDialog)
  EVT_CLOSE(ChatRoomConnectPanel::OnCloseWindow)
  EVT_BUTTON(kChatRoomConnectId, ChatRoomConnectPanel::OnConnect)
  EVT_BUTTON(kChatRoomCloseId, ChatRoomConnectPanel::OnClose)
wxEND_EVENT_TABLE()

ChatRoomConnectPanel::ChatRoomConnectPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& position, const wxSize& size,
                                           long style, const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {}

// Runs before the wxDialog destructor, which deletes the children still attached and the sizers. A
// control deleted here has already left the dialog's child list, so it is not deleted again there.
ChatRoomConnectPanel::~ChatRoomConnectPanel() {
  // Each control leaves the sizer that holds it as it goes.
  DeleteControl(connectionBox);
  DeleteControl(userNameText);
  DeleteControl(passwordText);
  DeleteControl(portText);
  DeleteControl(hostText);
  DeleteControl(rememberCheck);
  DeleteControl(accountPrompt);
  DeleteControl(userNameLabel);
  DeleteControl(passwordLabel);
  DeleteControl(serverPrompt);
  DeleteControl(portLabel);
  DeleteControl(hostLabel);
  DeleteControl(connectButton);
  DeleteControl(closeButton);
}

ChatRoomConnectPanel* CreateChatRoomConnectPanel(wxWindow* parent, DialogHost& host) {
  auto* panel = new ChatRoomConnectPanel(parent, kChatRoomPanelId, kRoomTitle, wxDefaultPosition,
                                         wxSize(kRoomWidth, kRoomHeight), kDialogStyle, kRoomTitle);
  // The constructor does not take the host, so it is set here through the friend declaration.
  // ShowPanel and OnConnect use it without a null test, so it must be in place before the dialog
  // is shown.
  panel->host_ = &host;
  // Made in the order the user tabs through them. Every control is the dialog's own child; the
  // box only frames the account and server rows.
  panel->connectionBox = new wxStaticBox(panel, wxID_ANY, "New ChatRoom Connection");
  panel->accountPrompt = AtLeast(
      new wxStaticText(panel, wxID_ANY, "Enter your chatroom username and password"), -1, 25);
  panel->userNameLabel = AtLeast(new wxStaticText(panel, wxID_ANY, "Username"), -1, 25);
  panel->userNameText = AtLeast(new wxTextCtrl(panel, wxID_ANY, ""), 175, 25);
  panel->passwordLabel = AtLeast(new wxStaticText(panel, wxID_ANY, "Password"), -1, 25);
  panel->passwordText = AtLeast(
      new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD), 175,
      25);
  panel->rememberCheck =
      AtLeast(new wxCheckBox(panel, wxID_ANY, "Remember my username and password"), 250, 25);
  panel->serverPrompt = AtLeast(
      new wxStaticText(panel, wxID_ANY, "Enter the chatroom Internet address and port number"),
      -1, 25);
  panel->hostLabel = AtLeast(new wxStaticText(panel, wxID_ANY, "Hostname"), -1, 25);
  panel->hostText = AtLeast(new wxTextCtrl(panel, wxID_ANY, ""), 175, 25);
  panel->portLabel = AtLeast(new wxStaticText(panel, wxID_ANY, "Port Number"), -1, 25);
  panel->portText = AtLeast(new wxTextCtrl(panel, wxID_ANY, ""), 75, 25);
  panel->connectButton = AtLeast(new wxButton(panel, kChatRoomConnectId, "Connect"), 55, 25);
  panel->closeButton = AtLeast(new wxButton(panel, kChatRoomCloseId, "Close"), 55, 25);

  // The four labels take one width, so that the account and the server fields line up.
  int labelWidth = 0;
  for (wxStaticText* label :
       {panel->userNameLabel, panel->passwordLabel, panel->hostLabel, panel->portLabel}) {
    // labelWidth starts at 0, so a label without a minimum width (-1) cannot lower it. Minimum
    // widths of 60, 58, 64 and 80 would give 80, which the second loop then asks for on all four.
    labelWidth = std::max(labelWidth, label->GetMinSize().x);
  }
  for (wxStaticText* label :
       {panel->userNameLabel, panel->passwordLabel, panel->hostLabel, panel->portLabel}) {
    AtLeast(label, labelWidth, 25);
  }

  // Two columns, with as many rows as the added pairs need. Column numbers start at 0, so growable
  // column 1 is the fields' column: a wider dialog widens the fields and leaves the labels alone.
  auto* account = new wxFlexGridSizer(2, kRoomGap, kRoomGap);
  account->AddGrowableCol(1);
  AddRow(account, panel->userNameLabel, panel->userNameText);
  AddRow(account, panel->passwordLabel, panel->passwordText);
  auto* server = new wxFlexGridSizer(2, kRoomGap, kRoomGap);
  AddRow(server, panel->hostLabel, panel->hostText);
  // Added by hand instead of through AddRow, which would stretch the field with wxEXPAND: the port
  // field keeps its own width while the hostname field above it grows with the column.
  server->Add(panel->portLabel, 0, wxALIGN_CENTER_VERTICAL);
  server->Add(panel->portText, 0);
  server->AddGrowableCol(1);

  auto* box = new wxStaticBoxSizer(panel->connectionBox, wxVERTICAL);
  box->Add(panel->accountPrompt, 0, wxALL, kRoomGap);
  box->Add(account, 0, wxEXPAND | wxALL, kRoomGap);
  box->Add(panel->rememberCheck, 0, wxALL, kRoomGap);
  // With the 5-pixel borders on both sides this makes 5 + 10 + 5 = 20 pixels between the Remember
  // check and the server prompt, which sets the account rows apart from the server rows.
  box->AddSpacer(2 * kRoomGap);
  box->Add(panel->serverPrompt, 0, wxALL, kRoomGap);
  box->Add(server, 0, wxEXPAND | wxALL, kRoomGap);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(panel->connectButton, 0, wxRIGHT, 3 * kRoomGap);
  buttons->Add(panel->closeButton, 0);

  auto* whole = new wxBoxSizer(wxVERTICAL);
  // The box has proportion 1 and takes the spare height; the button row keeps its own. The row has
  // no top border because the box's 10-pixel border already separates them.
  whole->Add(box, 1, wxEXPAND | wxALL, 2 * kRoomGap);
  whole->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 2 * kRoomGap);
  // The dialog owns the sizer tree from here on and deletes it, which is why none of the sizers is
  // kept in a member.
  panel->SetSizer(whole);
  FitAtLeast(panel, kRoomWidth, kRoomHeight);

  panel->Show(false);
  return panel;
}

void ChatRoomConnectPanel::ShowPanel() {
  AppGlobals& app = host_->App();
  // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
  // typing.
  portText->ChangeValue(wxString::Format("%d", app.roomPort.load()));
  const vqString server = app.CopyShared(app.roomServer);
  if (!server.IsEmpty()) hostText->ChangeValue(ToolkitText(server));
  const vqString userName = app.CopyShared(app.roomUserName);
  if (!userName.IsEmpty()) userNameText->ChangeValue(ToolkitText(userName));

  vqByteBuffer sealed = app.CopyShared(app.roomPassword);
  // Declared after the buffer, so it is destroyed first and wipes the bytes while they still
  // exist; wipePassword below stands in the same order to its text.
  WipeOnExit wipeSealed(&sealed);
  if (sealed.Length() != 0) {
    vqString password;
    password.MarkSecret();
    WipeOnExit wipePassword(&password);
    const vqCipherError opened = OpenSealedString(&password, sealed.Data(), sealed.Length());
    if (opened == vqCipherError::kOk) {
      passwordText->ChangeValue(ToolkitText(password));
    } else {
      Report(app, 0, "Error decrypting stored user password", CipherErrorName(opened));
    }
  }
  rememberCheck->SetValue(app.rememberRoomUsername.load() != 0);
  Show(true);
}

void ChatRoomConnectPanel::OnClose(wxCommandEvent&) { Show(false); }

void ChatRoomConnectPanel::OnCloseWindow(wxCloseEvent& event) { HideWindowOnClose(this, event); }
