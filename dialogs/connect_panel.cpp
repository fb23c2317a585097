/*
 * Builds the connection dialog once, hidden, and fills its list of earlier connections from the
 * database in app.prevConnDb. ShowPanel refills the list before showing; each line carries the
 * stored name's bytes, and a double click or Remove goes back to the record through those bytes,
 * not through the shown text. A double click copies name, address and port into the fields, while
 * the Close button only hides the window, so typed entries are still there on the next showing.
 * The host must outlive the panel, because the handlers reach the application through it.
 */
#include "dialogs/connect_panel.h"

#include <wx/button.h>
#include <wx/clntdata.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "dialogs/dialog_layout.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr char kConnectTitle[] = "Quorin Connect Panel";
constexpr int kConnectWidth = 400;
constexpr int kConnectHeight = 410;
constexpr int kConnectGap = 8;
constexpr int kConnectInner = 4;

const char kListLabel[] = "Previous Connections";

// A list line's stored name, byte for byte: the line shows it as text, which may not give the
// same bytes back (a name that is not UTF-8 shows as Latin-1).
class StoredName : public wxClientData {
 public:
  explicit StoredName(std::string bytes) : bytes(std::move(bytes)) {}
  const std::string bytes;
};

// Field `index` of `record` as text: its bytes up to the first NUL.
std::string FieldString(const DbRecord& record, uint32_t index) {
  const uint8_t* bytes = record.Field(index);
  if (bytes == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(bytes);
  // The bound matters for a field filled to its end without a NUL: strnlen then stops at the
  // field's length instead of reading on.
  return std::string(text, strnlen(text, record.FieldLength(index)));
}

wxStaticText* PanelLabel(wxWindow* parent, const char* text, int width) {
  return AtLeast(new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0,
                                  "message"),
                 width, 25);
}

wxTextCtrl* PanelField(wxWindow* parent, const wxString& value, int width) {
  return AtLeast(new wxTextCtrl(parent, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "text"),
                 width, 25);
}

wxButton* Button(wxWindow* parent, int id, const char* label) {
  return AtLeast(new wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button"),
                 55, 25);
}

}  // namespace

const char kConnectHelpText[] =
    "Connection Name: Any name you choose to nickname this Quorin server\n\n"
    " Internet Address: The IP address or qualified hostname of a Quorin server\n\n"
    " Port Number: The Quorin server assigned port number\n\n"
    " Encryption Key: The Quorin server assigned encryption key\n";

// Buttons inside the static box still reach this table: command events climb from a control
// through its parents up to the dialog.
wxBEGIN_EVENT_TABLE(ConnectPanel, wxDialog)
  EVT_CLOSE(ConnectPanel::OnCloseWindow)
  EVT_BUTTON(kConnectButtonId, ConnectPanel::OnConnect)
  EVT_BUTTON(kConnectCloseId, ConnectPanel::OnClose)
  EVT_BUTTON(kConnectHelpId, ConnectPanel::OnHelp)
  EVT_BUTTON(kConnectRemoveId, ConnectPanel::OnRemove)
  EVT_LISTBOX_DCLICK(kConnectListId, ConnectPanel::OnSelectConnection)
wxEND_EVENT_TABLE()

ConnectPanel::ConnectPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position, const wxSize& size, long style,
                           const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {}

ConnectPanel* CreateConnectPanel(wxWindow* parent, DialogHost& host) {
  auto* panel =
      new ConnectPanel(parent, kConnectPanelId, kConnectTitle, wxPoint(0, 0),
                       wxSize(kConnectWidth, kConnectHeight), kDialogStyle, kConnectTitle);
  // FillList and the list handlers dereference this pointer, so it has to be set before the panel
  // can be shown.
  panel->host_ = &host;
  AppGlobals& app = host.App();
  // Port and key start from the application's settings, read once here. ShowPanel does not read
  // them again, so a later change to the settings does not reach these fields through it.
  const wxString port = wxString::Format("%d", app.chatPort.load());
  const wxString key = ToolkitText(app.CopyShared(app.sessionKey));

  // Created in the tab order.
  panel->box_ = new wxStaticBox(panel, wxID_ANY, "New Connection", wxDefaultPosition,
                                wxDefaultSize, 0, "groupBox");
  wxWindow* box = panel->box_;
  panel->nameLabel_ = PanelLabel(box, "Connection Name", -1);
  panel->nameField_ = PanelField(box, wxEmptyString, 200);
  panel->addressLabel_ = PanelLabel(box, "Internet Address", -1);
  panel->addressField_ = PanelField(box, wxEmptyString, 200);
  panel->portLabel_ = PanelLabel(box, "Port Number", 100);
  panel->portField_ = PanelField(box, port, 75);
  panel->keyLabel_ = PanelLabel(box, "Encryption Key", 100);
  panel->keyField_ = PanelField(box, key, 255);
  panel->connectButton_ = Button(box, kConnectButtonId, "Connect");
  panel->closeButton_ = Button(box, kConnectCloseId, "Close");
  panel->helpButton_ = Button(box, kConnectHelpId, "Help");
  panel->listLabel_ = PanelLabel(panel, kListLabel, 150);
  panel->list_ = AtLeast(new wxListBox(panel, kConnectListId, wxDefaultPosition, wxDefaultSize, 0,
                                       nullptr, wxLB_SINGLE, wxDefaultValidator, "listBox"),
                         375, 100);
  panel->removeButton_ = Button(panel, kConnectRemoveId, "Remove");

  // Two columns, with 4 pixels between rows and 2 * 8 = 16 between columns. Growable column 1 is
  // the second, so extra width goes to the fields and not to the labels.
  auto* names = new wxFlexGridSizer(2, kConnectInner, 2 * kConnectGap);
  names->AddGrowableCol(1);
  names->Add(panel->nameLabel_, 0, wxALIGN_CENTER_VERTICAL);
  names->Add(panel->nameField_, 1, wxEXPAND);
  names->Add(panel->addressLabel_, 0, wxALIGN_CENTER_VERTICAL);
  names->Add(panel->addressField_, 1, wxEXPAND);
  auto* portColumn = new wxBoxSizer(wxVERTICAL);
  portColumn->Add(panel->portLabel_);
  portColumn->Add(panel->portField_);
  auto* keyColumn = new wxBoxSizer(wxVERTICAL);
  keyColumn->Add(panel->keyLabel_);
  keyColumn->Add(panel->keyField_, 0, wxEXPAND);
  auto* portAndKey = new wxBoxSizer(wxHORIZONTAL);
  portAndKey->Add(portColumn, 0, wxRIGHT, 2 * kConnectGap);
  portAndKey->Add(keyColumn, 1);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(panel->connectButton_, 0, wxRIGHT, 2 * kConnectGap);
  buttons->Add(panel->closeButton_, 0, wxRIGHT, 2 * kConnectGap);
  buttons->Add(panel->helpButton_);
  // Takes over the box made above instead of making a new one. Each nested sizer belongs to the
  // one it is added to, and SetSizer hands the whole tree to the panel, so nothing here is deleted
  // by hand.
  auto* boxSizer = new wxStaticBoxSizer(panel->box_, wxVERTICAL);
  boxSizer->Add(names, 0, wxEXPAND | wxALL, kConnectGap);
  boxSizer->Add(portAndKey, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kConnectGap);
  boxSizer->Add(buttons, 0, wxALL, kConnectGap);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(boxSizer, 0, wxEXPAND | wxALL, kConnectGap);
  top->Add(panel->listLabel_, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, kConnectGap);
  // The list alone has proportion 1 in this column, so it takes the extra height when the dialog
  // is taller than needed.
  top->Add(panel->list_, 1, wxEXPAND | wxLEFT | wxRIGHT, kConnectGap);
  top->Add(panel->removeButton_, 0, wxALL, kConnectGap);
  panel->SetSizer(top);
  FitAtLeast(panel, kConnectWidth, kConnectHeight);
  panel->Move(wxPoint(0, 0));
  panel->Hide();
  return panel;
}

void ConnectPanel::ShowPanel() {
  FillList();
  Show(true);
}

void ConnectPanel::FillList() {
  // Also deletes the StoredName objects, which the list box owns once they are appended, and drops
  // the selection.
  list_->Clear();
  AppGlobals& app = host_->App();
  if (app.prevConnDb) {
    ConnectionRecord entry(app.prevConnDb.get());
    // An unreadable record ends the walk; the panel shows what was read before it.
    ForEachListEntry(entry, [this](DbRecord& record) {
      std::string name = FieldString(record, kConnectionName);
      // Made before the bytes are moved into StoredName on the next line; after the move the name
      // could no longer be relied on for the text.
      const wxString shown = ToolkitText(name.data(), name.size());
      list_->Append(shown, new StoredName(std::move(name)));
      return true;
    });
  }
}

void ConnectPanel::OnClose(wxCommandEvent&) { Show(false); }

void ConnectPanel::OnCloseWindow(wxCloseEvent& event) { HideWindowOnClose(this, event); }

void ConnectPanel::OnHelp(wxCommandEvent&) {
  wxMessageBox(kConnectHelpText, "Message", wxOK | wxCENTRE, nullptr);
}

// Copies the bytes out, so the name stays good after the line and its StoredName are deleted.
// Returns false, with *name untouched, when no line is selected or the line carries no StoredName.
bool ConnectPanel::SelectedName(std::string* name) const {
  const int line = list_->GetSelection();
  if (line == wxNOT_FOUND) return false;
  const auto* stored = dynamic_cast<const StoredName*>(list_->GetClientObject(line));
  if (stored == nullptr) return false;
  *name = stored->bytes;
  return true;
}

void ConnectPanel::OnSelectConnection(wxCommandEvent&) {
  AppGlobals& app = host_->App();
  if (!app.prevConnDb) return;
  std::string name;
  if (!SelectedName(&name)) return;
  vqIndexedDatabase* database = app.prevConnDb.get();
  (void)database->Refresh();  // stale headers still find what they knew; nothing is written
  ConnectionRecord entry(database);
  // The search starts from the selected name alone. The fields are filled after Find and Reload
  // have both succeeded; if either fails, they keep what they held.
  entry.Set(name.c_str(), "", 0, nullptr);
  if (!entry.Find() || !entry.Reload()) return;
  const std::string storedName = FieldString(entry, kConnectionName);
  const std::string address = FieldString(entry, kConnectionAddress);
  nameField_->SetValue(ToolkitText(storedName.data(), storedName.size()));
  addressField_->SetValue(ToolkitText(address.data(), address.size()));
  // The key field is not set here, so it keeps its current text whichever connection was picked.
  portField_->SetValue(wxString::Format("%d", entry.GetPort()));
}

void ConnectPanel::OnRemove(wxCommandEvent&) {
  AppGlobals& app = host_->App();
  if (!app.prevConnDb) return;
  std::string name;
  if (!SelectedName(&name)) return;
  ConnectionRecord entry(app.prevConnDb.get());
  entry.Set(name.c_str(), "", 0, nullptr);
  const ListRemoval result = RemoveListEntry(entry);
  if (result == ListRemoval::kRemoved) {
    // Takes out just this line and its StoredName, which spares a new walk through the database
    // and leaves the other lines as they are.
    list_->Delete(list_->GetSelection());
    return;
  }
  // Whatever happened, the list shows what the file holds now.
  ReportListRemoval(app, result, name.c_str());
  FillList();
}
