/*
 * Builds the panel's controls, fills its list from the host's open database and answers its
 * buttons. Data runs one way: the database fills recipients_, and ShowRecipients turns those
 * entries into list lines. Add and Remove change recipients_ first and then have all lines built
 * anew, so a line is not edited in place. The handlers and Show reach the program's state through
 * host_, which the factory sets right after construction.
 */
#include "dialogs/invitation_panel.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "app/app_globals.h"
#include "app/lists/list_steps.h"
#include "app/report.h"
#include "dialogs/dialog_layout.h"
#include "windows_common/program_message_box.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

namespace {

// The sizes the panel was drawn at, kept as the least each may take.
const wxSize kInvitationPanelSize(400, 465);
const wxSize kNicknameSize(200, 25);
const wxSize kAddressSize(340, 25);
const wxSize kInvitationButtonSize(55, 25);
const wxSize kListSize(340, 55);
const wxSize kMessageSize(340, 90);

constexpr int kInvitationGap = 8;

// A line of the list carries the entry it shows.
class EntryData : public wxClientData {
 public:
  // Holds a copy, so a line keeps its entry whatever happens to recipients_. The list box owns the
  // object and deletes it with its line.
  explicit EntryData(const RecipientEntry& entry) : entry(entry) {}
  RecipientEntry entry;
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(InvitationPanel, wxDialog)
  EVT_CLOSE(InvitationPanel::OnCloseWindow)
  EVT_BUTTON(kInvitationAddId, InvitationPanel::OnAdd)
  EVT_BUTTON(kInvitationRemoveId, InvitationPanel::OnRemove)
  EVT_BUTTON(kInvitationCloseId, InvitationPanel::OnClose)
  EVT_BUTTON(kInvitationSendId, InvitationPanel::OnSend)
  EVT_LISTBOX_DCLICK(kInvitationListId, InvitationPanel::OnListDoubleClick)
wxEND_EVENT_TABLE()
// clang-format on

InvitationPanel::InvitationPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& position, const wxSize& size, long style,
                                 const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {}

// The steps depend on each other: the fill writes into the list box that BuildControls makes, and
// it takes its database from the host.
InvitationPanel* CreateInvitationPanel(wxWindow* parent, DialogHost& host) {
  auto* panel = new (std::nothrow)
      InvitationPanel(parent, kInvitationPanelId, kInvitationPanelTitle, wxDefaultPosition,
                      kInvitationPanelSize, kDialogStyle, kInvitationPanelTitle);
  // The nothrow form of new gives null instead of throwing when there is no memory for the panel,
  // which is what makes this test meaningful.
  if (panel == nullptr) return nullptr;
  panel->host_ = &host;
  panel->BuildControls();
  // The frame is still being built: the list is read without handing events to it.
  panel->FillFromDatabase(host.App());
  // Naming the base class goes past the override below, so its comparison with the host's database
  // does not run here.
  panel->wxDialog::Show(false);
  return panel;
}

// Controls inside a frame are children of its static box, not of the dialog. Their clicks still
// reach the dialog's event table, because command events travel up through the parents.
void InvitationPanel::BuildControls() {
  auto* layout = new wxBoxSizer(wxVERTICAL);

  auto* addSizer = new wxStaticBoxSizer(wxVERTICAL, this, "Add Database Entry");
  addEntryBox_ = addSizer->GetStaticBox();
  nicknameLabel_ = new wxStaticText(addEntryBox_, wxID_ANY, "Nickname");
  nicknameText_ = new wxTextCtrl(addEntryBox_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                 kNicknameSize);
  addressLabel_ = new wxStaticText(addEntryBox_, wxID_ANY, "Recipient Email Address");
  addressText_ = new wxTextCtrl(addEntryBox_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                kAddressSize);
  addButton_ =
      new wxButton(addEntryBox_, kInvitationAddId, "Add", wxDefaultPosition, kInvitationButtonSize);
  removeButton_ = new wxButton(addEntryBox_, kInvitationRemoveId, "Remove", wxDefaultPosition,
                               kInvitationButtonSize);
  AtLeast(nicknameText_, kNicknameSize.x, kNicknameSize.y);
  AtLeast(addressText_, kAddressSize.x, kAddressSize.y);
  AtLeast(addButton_, kInvitationButtonSize.x, kInvitationButtonSize.y);
  AtLeast(removeButton_, kInvitationButtonSize.x, kInvitationButtonSize.y);
  addSizer->Add(nicknameLabel_, 0, wxLEFT | wxRIGHT | wxTOP, kInvitationGap);
  addSizer->Add(nicknameText_, 0, wxLEFT | wxRIGHT, kInvitationGap);
  addSizer->Add(addressLabel_, 0, wxLEFT | wxRIGHT | wxTOP, kInvitationGap);
  addSizer->Add(addressText_, 0, wxEXPAND | wxLEFT | wxRIGHT, kInvitationGap);
  auto* addButtons = new wxBoxSizer(wxHORIZONTAL);
  addButtons->Add(addButton_, 0, wxRIGHT, kInvitationGap);
  addButtons->Add(removeButton_);
  addSizer->Add(addButtons, 0, wxALL, kInvitationGap);

  auto* databaseSizer = new wxStaticBoxSizer(wxVERTICAL, this, "Invitation Database");
  databaseBox_ = databaseSizer->GetStaticBox();
  // With wxLB_SORT a line's position says nothing about the entry's position in recipients_. Go
  // from a line to its entry through the client data, not by index.
  recipientList_ = new wxListBox(databaseBox_, kInvitationListId, wxDefaultPosition, kListSize, 0,
                                 nullptr, wxLB_SORT | wxLB_SINGLE | wxLB_HSCROLL);
  AtLeast(recipientList_, kListSize.x, kListSize.y);
  databaseSizer->Add(recipientList_, 1, wxEXPAND | wxALL, kInvitationGap);

  auto* messageSizer = new wxStaticBoxSizer(wxVERTICAL, this, "Message");
  messageBox_ = messageSizer->GetStaticBox();
  messageText_ = new wxTextCtrl(messageBox_, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                kMessageSize, wxTE_MULTILINE);
  AtLeast(messageText_, kMessageSize.x, kMessageSize.y);
  messageSizer->Add(messageText_, 1, wxEXPAND | wxALL, kInvitationGap);

  sendButton_ =
      new wxButton(this, kInvitationSendId, "Send", wxDefaultPosition, kInvitationButtonSize);
  closeButton_ =
      new wxButton(this, kInvitationCloseId, "Close", wxDefaultPosition, kInvitationButtonSize);
  AtLeast(sendButton_, kInvitationButtonSize.x, kInvitationButtonSize.y);
  AtLeast(closeButton_, kInvitationButtonSize.x, kInvitationButtonSize.y);
  auto* bottomButtons = new wxBoxSizer(wxHORIZONTAL);
  bottomButtons->Add(sendButton_, 0, wxRIGHT, kInvitationGap);
  bottomButtons->Add(closeButton_);

  // The proportions decide who gets extra height: the list and the message share it equally (1
  // each), while the entry fields and the bottom buttons keep theirs (0).
  layout->Add(addSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kInvitationGap);
  layout->Add(databaseSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kInvitationGap);
  layout->Add(messageSizer, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kInvitationGap);
  layout->Add(bottomButtons, 0, wxALL, kInvitationGap);
  SetSizer(layout);
  // Larger fonts or labels may need more room than the drawn size, so each side takes the greater
  // of the two. A fitted size of 420 by 450, for example, gives 420 by 465. The result is both the
  // minimum and the starting size.
  const wxSize fitted = layout->ComputeFittingWindowSize(this);
  const wxSize least(std::max(fitted.x, kInvitationPanelSize.x),
                     std::max(fitted.y, kInvitationPanelSize.y));
  SetMinSize(least);
  SetSize(least);
}

vqString InvitationPanel::FieldValue(const wxTextCtrl* field) {
  vqString text;
  text = field->GetValue();
  return text;
}

// Both the pointer and the path are compared, because a newly opened database can land at the
// address of one that was freed. Hiding skips the comparison and leaves the lines as they are.
bool InvitationPanel::Show(bool show) {
  AppGlobals& app = host_->App();
  if (show && (app.inviteDb.get() != filledFrom_ ||
               std::strcmp(app.inviteDbPath.c_str(), filledPath_.c_str()) != 0)) {
    FillFromDatabase(app);
  }
  return wxDialog::Show(show);
}

// Notes the source together with the fill, so that Show later compares against what the lines
// really came from. filledFrom_ serves for comparison only and must not be dereferenced: the
// database it points to may be gone by then.
void InvitationPanel::FillFromDatabase(AppGlobals& app) {
  filledFrom_ = app.inviteDb.get();
  filledPath_ = app.inviteDbPath;
  recipients_.Fill(app.inviteDb.get());
  ShowRecipients();
}

// Rebuilds every line, which drops the selection and deletes the old lines' EntryData. A pointer
// obtained from SelectedEntry is dangling after this call.
void InvitationPanel::ShowRecipients() {
  // Frozen until Thaw, so that the list is redrawn once and not for each line; the two calls must
  // stay paired.
  recipientList_->Freeze();
  recipientList_->Clear();
  // Appended lines land in sorted place (the toolkit refuses an insert into a sorted list).
  for (const RecipientEntry& entry : recipients_.Entries()) {
    // Append passes ownership of the new EntryData to the list box, so nothing here deletes it.
    recipientList_->Append(ToolkitText(RecipientList::Line(entry)), new EntryData(entry));
  }
  recipientList_->Thaw();
}

// The result points into the selected line's own data and lasts only until the lines are rebuilt;
// copy the entry before calling anything that leads to ShowRecipients.
const RecipientEntry* InvitationPanel::SelectedEntry() const {
  const int selected = recipientList_->GetSelection();
  if (selected == wxNOT_FOUND) return nullptr;
  // The cast relies on ShowRecipients attaching an EntryData to each line it appends. Lines added
  // with another kind of client data would break it.
  const auto* data = static_cast<const EntryData*>(recipientList_->GetClientObject(selected));
  return data != nullptr ? &data->entry : nullptr;
}

void InvitationPanel::Refuse(const char* text) {
  // The refusal's text and its two blank parts, as every refusal of the program shows them.
  vqString message(text);
  message << "  ";
  ShowProgramMessageBox(ToolkitText(message), this);
}

void InvitationPanel::AddEntry() {
  AddTypedEntry(FieldValue(nicknameText_), FieldValue(addressText_));
}

// Used by both the Add button and Send. A refused address returns early, leaving the list and the
// typed fields untouched so the user can correct them. A failed store is only reported and then
// goes on like a success: lines rebuilt, fields emptied, true returned.
bool InvitationPanel::AddTypedEntry(const vqString& nickname, const vqString& address) {
  AppGlobals& app = host_->App();
  RecipientEntry shown;
  // Add fills in `shown`, whose nickname names the entry in the report below.
  const RecipientList::AddResult result =
      recipients_.Add(app.inviteDb.get(), nickname, address, &shown);
  if (result == RecipientList::AddResult::kRefused) {
    Refuse(kInvalidEntryAddressText);
    return false;
  }
  if (result == RecipientList::AddResult::kStoreFailed) {
    Report(app, 0, "Could not add database entry", shown.nickname.c_str());
  }
  ShowRecipients();
  nicknameText_->Clear();
  addressText_->Clear();
  return true;
}

void InvitationPanel::OnCloseWindow(wxCloseEvent& event) { HideWindowOnClose(this, event); }

void InvitationPanel::OnAdd(wxCommandEvent&) { AddEntry(); }

void InvitationPanel::OnRemove(wxCommandEvent&) {
  AppGlobals& app = host_->App();
  const RecipientEntry* selected = SelectedEntry();
  // Without a selected line the button does nothing and shows no message.
  if (selected == nullptr) return;
  // A copy: showing the entries anew frees the line's own.
  const RecipientEntry entry = *selected;
  const ListRemoval result = recipients_.Remove(app.inviteDb.get(), entry);
  ReportListRemoval(app, result, entry.nickname.c_str());
  // Runs whatever the removal's result was, so the lines follow what recipients_ holds now.
  ShowRecipients();
}

void InvitationPanel::OnClose(wxCommandEvent&) { Show(false); }

void InvitationPanel::OnSend(wxCommandEvent&) {
  SendInvitation(host_->App());
}

void InvitationPanel::OnListDoubleClick(wxCommandEvent&) {}
