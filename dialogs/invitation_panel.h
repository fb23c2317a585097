// InvitationPanel: the modeless dialog through which the user keeps the list of invitation
// recipients (a nickname and a mail address each, stored in AppGlobals::inviteDb) and sends one
// invitation mail at a time through the mail thread, watched in the event window.
//
// The main frame makes it once, hidden (CreateInvitationPanel); the chat panel's Invite writes the
// invitation into MessageText() and shows it; the close box and Close only hide it. Each line of
// the list carries the entry it shows, so Remove and Send use the stored nickname and address,
// never a reading of the line's text.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

#include "dialogs/recipient_list.h"

class AppGlobals;
class DialogHost;
class EventWindow;
class wxButton;
class wxCloseEvent;
class wxListBox;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class vqIndexedDatabase;

// Window ids. The toolkit takes ids below 32767 only: each is the dialog family's number less
// 100000, as the other dialogs do.
inline constexpr int kInvitationPanelId = 30000;
inline constexpr int kInvitationAddId = 30001;
inline constexpr int kInvitationRemoveId = 30002;
inline constexpr int kInvitationSendId = 30003;
inline constexpr int kInvitationCloseId = 30004;
inline constexpr int kInvitationListId = 30005;

// The title, also the window's name.
inline constexpr const char* kInvitationPanelTitle = "Quorin Invitation Panel";

class InvitationPanel : public wxDialog {
 public:
  InvitationPanel(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                  const wxSize& size, long style, const wxString& name);

  // Showing the panel first rebuilds the list when AppGlobals::inviteDb is no longer the list it
  // was filled from (the profile folder moved).
  bool Show(bool show = true) override;

  // Stores the entry typed into the nickname and address fields and shows its line; an empty
  // address is refused with a box. A store that fails is reported and the line shown all the
  // same, so that this run can still send to it.
  void AddEntry();

  // The invitation's text; the chat panel's Invite fills it.
  wxTextCtrl* MessageText() const { return messageText_; }
  wxTextCtrl* NicknameText() const { return nicknameText_; }
  wxTextCtrl* AddressText() const { return addressText_; }
  wxListBox* RecipientListBox() const { return recipientList_; }
  // The entries the list shows (its lines in the order they were added).
  const RecipientList& Recipients() const { return recipients_; }

 private:
  friend InvitationPanel* CreateInvitationPanel(wxWindow* parent, DialogHost& host);

  // The controls, made in tab order, laid out in the three frames.
  void BuildControls();
  // Fills the entries from app's open list (none without one) and shows them.
  void FillFromDatabase(AppGlobals& app);
  // Shows the entries as the list's lines, each carrying its entry.
  void ShowRecipients();
  // The entry of the selected line; null when none is selected.
  const RecipientEntry* SelectedEntry() const;
  // Add's steps on the given texts (trimmed there); false when the address was refused.
  bool AddTypedEntry(const vqString& nickname, const vqString& address);
  // The text of a field as the program keeps it (UTF-8 bytes).
  static vqString FieldValue(const wxTextCtrl* field);
  // A refusal: the program's message box over the panel.
  void Refuse(const char* text);
  // Send's steps (invitation_send.cpp).
  void SendInvitation(AppGlobals& app);
  // Shows the started mail run in the event window, waits for it and shows how it ended.
  void WatchMailRun(AppGlobals& app, EventWindow& events);

  void OnCloseWindow(wxCloseEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnSend(wxCommandEvent& event);
  void OnListDoubleClick(wxCommandEvent& event);

  wxStaticBox* addEntryBox_ = nullptr;
  wxStaticBox* databaseBox_ = nullptr;
  wxStaticBox* messageBox_ = nullptr;
  wxStaticText* nicknameLabel_ = nullptr;
  wxStaticText* addressLabel_ = nullptr;
  wxTextCtrl* nicknameText_ = nullptr;
  wxTextCtrl* addressText_ = nullptr;
  wxTextCtrl* messageText_ = nullptr;
  wxListBox* recipientList_ = nullptr;
  wxButton* addButton_ = nullptr;
  wxButton* removeButton_ = nullptr;
  wxButton* sendButton_ = nullptr;
  wxButton* closeButton_ = nullptr;

  DialogHost* host_ = nullptr;  // the main frame, which outlives the panel
  RecipientList recipients_;
  // The list the entries were filled from, and its path: another object or path means another
  // list, to be read again before the panel shows.
  const vqIndexedDatabase* filledFrom_ = nullptr;
  vqString filledPath_;

  wxDECLARE_EVENT_TABLE();
};

// Makes the panel, hidden, with its controls and the stored recipients; null when it cannot be
// made. The main frame calls it once, as `host`, whose event window shows a send's progress.
// REQUIRES: GUI thread.
InvitationPanel* CreateInvitationPanel(wxWindow* parent, DialogHost& host);
