// The preferences panel's construction and layout.
#include "dialogs/config_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "dialogs/config_panel_ids.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "windows_common/config_rewrite_worker.h"
#include "windows_common/toolkit_text.h"

namespace {

// Serves twice: as the size the panel is made with and as the floor its minimum size is raised to
// in CreateControls.
const wxSize kConfigPanelSize(500, 400);
const wxSize kConfigButtonSize(80, 25);
constexpr int kEdge = 4;         // notebook and button row from the dialog's edges
constexpr int kPageMargin = 15;  // controls from a page's edges
constexpr int kRowGap = 6;       // between the rows of a page
constexpr long kPageStyle = wxTAB_TRAVERSAL | wxNO_BORDER;

// The encryption mode choices, at the index of their mode - 1.
const wxString kModeChoices[] = {"128-bit Encryption", "192-bit Encryption",
                                 "256-bit Strong Encryption"};

// A width or height of -1 is the toolkit's default, for a dimension the caller leaves to the
// control. The helpers here return the new control so that one statement can make it and store it
// in its member.
wxStaticText* PageLabel(wxWindow* page, const wxString& text, int width = -1, int height = -1) {
  return AtLeast(new wxStaticText(page, wxID_ANY, text), width, height);
}

// The field starts empty: nothing in the panel's construction loads a setting into it.
wxTextCtrl* PageField(wxWindow* page, int width, int height, long style = 0) {
  return AtLeast(
      new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style), width,
      height);
}

wxCheckBox* Check(wxWindow* page, const wxString& text, int width = -1) {
  return AtLeast(new wxCheckBox(page, wxID_ANY, text), width, 25);
}

wxPanel* Page(wxNotebook* notebook) {
  return new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, kPageStyle);
}

// Puts `rows` on `page` with the page margins.
void SetPageRows(wxPanel* page, wxSizer* rows) {
  // The margin is a border, which belongs to an item in a sizer, so `rows` is wrapped in an outer
  // sizer that gives it 15 pixels on all four sides.
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(rows, 1, wxEXPAND | wxALL, kPageMargin);
  page->SetSizer(outer);
}

}  // namespace

// The controls are made in the body, after app_ is bound, because CreateSessionPage reads the
// range texts from it. app_ refers to the caller's object, which must outlive the panel.
ConfigPanel::ConfigPanel(AppGlobals& app, GuiDispatcher& dispatcher, wxWindow* parent,
                         wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name),
      app_(app),
      rewriter_(std::make_unique<ConfigRewriteWorker>(dispatcher)) {
  CreateControls();
}

// Defined here, where the ConfigRewriteWorker header is included: the unique_ptr that holds the
// worker needs the complete type to delete it.
ConfigPanel::~ConfigPanel() = default;

// The notebook comes first because it is the parent of the pages, each page function sets its page
// member before AddPage takes it, and the window is sized last, when the contents can be measured.
void ConfigPanel::CreateControls() {
  notebook =
      new wxNotebook(this, kConfigNotebookId, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  acceptButton =
      new wxButton(this, kConfigAcceptId, "Accept", wxDefaultPosition, kConfigButtonSize);
  closeButton = new wxButton(this, kConfigCloseId, "Close", wxDefaultPosition, kConfigButtonSize);
  cancelButton =
      new wxButton(this, kConfigCancelId, "Cancel", wxDefaultPosition, kConfigButtonSize);
  defaultButton =
      new wxButton(this, kConfigDefaultId, "Default", wxDefaultPosition, kConfigButtonSize);
  savingLabel = new wxStaticText(this, wxID_ANY, "Saving the settings...");
  savingLabel->Hide();

  CreateSessionPage();
  notebook->AddPage(sessionPage, "Session", true);
  CreateProgramPage();
  notebook->AddPage(programPage, "Program", false);
  CreateMailPage();
  notebook->AddPage(mailPage, "E-Mail", false);
  CreateLoggingPage();
  notebook->AddPage(loggingPage, "Logging", false);
  CreateSecurityPage();
  notebook->AddPage(securityPage, "Security", false);
  notebook->SetSelection(0);

  // The notebook fills the dialog but for the button row in the bottom right corner; the saving
  // line stands left of the buttons, in room kept for it so that nothing moves when it shows.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(savingLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxRESERVE_SPACE_EVEN_IF_HIDDEN,
               3 * kEdge);
  buttons->Add(acceptButton, 0, wxRIGHT, kEdge);
  buttons->Add(closeButton, 0, wxRIGHT, kEdge);
  buttons->Add(cancelButton, 0, wxRIGHT, kEdge);
  buttons->Add(defaultButton, 0);
  auto* dialog = new wxBoxSizer(wxVERTICAL);
  dialog->Add(notebook, 1, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, kEdge);
  dialog->Add(buttons, 0, wxALIGN_RIGHT | wxALL, kEdge);
  SetSizer(dialog);
  // The size the contents need, window frame included. IncTo raises each dimension on its own:
  // contents needing 520 by 380 give a minimum of 520 by 400, and a window made at 500 by 400 then
  // grows to 520 by 400.
  wxSize least = dialog->ComputeFittingWindowSize(this);
  least.IncTo(kConfigPanelSize);
  SetMinSize(least);
  wxSize size = GetSize();
  size.IncTo(least);
  SetSize(size);
  // SetSize may leave the size as it was, and then no size event would lay the controls out.
  Layout();
  Centre(wxBOTH);
}

// Of the rows, the banner field alone has proportion 1, so spare height goes to it. The key and
// banner fields widen with the page; the screen name and port fields do not.
void ConfigPanel::CreateSessionPage() {
  sessionPage = Page(notebook);
  auto* rows = new wxBoxSizer(wxVERTICAL);

  screenNameLabel = PageLabel(sessionPage, "Screen Name", 100, 25);
  screenNameField = PageField(sessionPage, 200, 25);
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(screenNameLabel, 0, wxALIGN_CENTER_VERTICAL);
  nameRow->Add(screenNameField, 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(nameRow, 0, wxBOTTOM, kRowGap);

  // The range text is read once, here, so it must be set in the globals before the panel is made;
  // the same holds for the key range below.
  portLabel =
      PageLabel(sessionPage, "Port Number (" + ToolkitText(app_.portRangeText) + ")", -1, 25);
  rows->Add(portLabel, 0);
  portField = PageField(sessionPage, 75, 25);
  rows->Add(portField, 0, wxBOTTOM, kRowGap);

  keyLabel =
      PageLabel(sessionPage, "Encryption Key (" + ToolkitText(app_.keyRangeText) + ")", -1, 25);
  rows->Add(keyLabel, 0);
  keyField = PageField(sessionPage, 427, 25);
  rows->Add(keyField, 0, wxEXPAND | wxBOTTOM, kRowGap);

  bannerLabel = PageLabel(sessionPage, "Warning Banner", 115, 25);
  rows->Add(bannerLabel, 0, wxALIGN_CENTER_HORIZONTAL);
  bannerField = PageField(sessionPage, 427, 120, wxTE_MULTILINE);
  rows->Add(bannerField, 1, wxEXPAND);

  SetPageRows(sessionPage, rows);
}

void ConfigPanel::CreateProgramPage() {
  programPage = Page(notebook);
  auto* rows = new wxBoxSizer(wxVERTICAL);

  profileDirLabel = PageLabel(programPage, "Quorin Profile Directory");
  rows->Add(profileDirLabel, 0);
  profileDirField = PageField(programPage, 250, 25);
  browseButton = AtLeast(new wxButton(programPage, kConfigBrowseId, "Browse"), 50, 25);
  auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 1 gives the path field the spare width and keeps Browse at the right end of the
  // row.
  folderRow->Add(profileDirField, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 9);
  folderRow->Add(browseButton, 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(folderRow, 0, wxEXPAND | wxBOTTOM, kRowGap);

  audioCheck = Check(programPage, "Enable audio alerts", 250);
  uploadsCheck = Check(programPage, "Allow file transfers", 250);
  autoLaunchCheck = Check(programPage, "Automatically launch downloaded files", 250);
  echoKeysCheck = Check(programPage, "Echo my key strokes in client's status frame");
  // Added in the order they were made, so the Tab key moves down the column as the eye does.
  for (wxCheckBox* check : {audioCheck, uploadsCheck, autoLaunchCheck, echoKeysCheck}) {
    rows->Add(check, 0, wxBOTTOM, kRowGap);
  }

  SetPageRows(programPage, rows);
}

void ConfigPanel::CreateMailPage() {
  mailPage = Page(notebook);
  auto* rows = new wxBoxSizer(wxVERTICAL);

  // Label and field side by side; the fields line up in the second column.
  auto* addresses = new wxFlexGridSizer(2, kRowGap, 10);
  addresses->AddGrowableCol(1);
  mailServerLabel = PageLabel(mailPage, "Outgoing mail (SMTP) server");
  mailServerField = PageField(mailPage, 190, 25);
  returnAddressLabel = PageLabel(mailPage, "Your E-Mail Address", -1, 25);
  returnAddressField = PageField(mailPage, 190, 25);
  ipAddressLabel = PageLabel(mailPage, "Your Public IP Address (optional)", -1, 25);
  ipAddressField = PageField(mailPage, 190, 25);
  // The pairs copy the pointers, so the six controls must exist before this loop. A two-column
  // grid fills row by row, so adding the label and then the field puts the pair on one row.
  for (auto [label, field] : {std::pair{mailServerLabel, mailServerField},
                              std::pair{returnAddressLabel, returnAddressField},
                              std::pair{ipAddressLabel, ipAddressField}}) {
    addresses->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    addresses->Add(field, 1, wxEXPAND);
  }
  rows->Add(addresses, 0, wxEXPAND | wxBOTTOM, 2 * kRowGap);

  // One sentence split by hand over two labels; they are added without a border between them so
  // that it reads as one paragraph.
  mailNoteLabel1 =
      PageLabel(mailPage, "Your E-Mail username and password is only needed if your ISP ", -1, 25);
  mailNoteLabel2 =
      PageLabel(mailPage, "requires SMTP authentication when sending email messages.", -1, 25);
  rememberMailCheck = Check(mailPage, "Remember Username and Password", 250);
  rows->Add(mailNoteLabel1, 0);
  rows->Add(mailNoteLabel2, 0);
  rows->Add(rememberMailCheck, 0, wxBOTTOM, kRowGap);

  // Unlike the address grid, this one has no growable column, so the two fields keep their widths.
  auto* account = new wxFlexGridSizer(2, kRowGap, 10);
  mailUserLabel = PageLabel(mailPage, "Your E-Mail Username", 175, 25);
  mailUserField = PageField(mailPage, 190, 25);
  mailPasswordLabel = PageLabel(mailPage, "Your E-Mail Password", 175, 25);
  mailPasswordField = PageField(mailPage, 190, 25, wxTE_PASSWORD);
  account->Add(mailUserLabel, 0, wxALIGN_CENTER_VERTICAL);
  account->Add(mailUserField, 0);
  account->Add(mailPasswordLabel, 0, wxALIGN_CENTER_VERTICAL);
  account->Add(mailPasswordField, 0);
  rows->Add(account, 0);

  SetPageRows(mailPage, rows);
}

void ConfigPanel::CreateLoggingPage() {
  loggingPage = Page(notebook);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  loggingLabel =
      PageLabel(loggingPage, "Check this option to write status messages to a log file", -1, 25);
  loggingCheck = Check(loggingPage, "Enable logging", 250);
  rows->Add(loggingLabel, 0);
  rows->Add(loggingCheck, 0);
  SetPageRows(loggingPage, rows);
}

void ConfigPanel::CreateSecurityPage() {
  securityPage = Page(notebook);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  // All choices in one column.
  encryptionModeBox = AtLeast(
      new wxRadioBox(securityPage, wxID_ANY, "Encryption Mode", wxDefaultPosition, wxDefaultSize,
                     WXSIZEOF(kModeChoices), kModeChoices, 0, wxRA_SPECIFY_ROWS),
      195, 85);
  // wxRED points to a stock colour that exists once the toolkit has started, so the panel cannot
  // be made before then.
  encryptionModeBox->SetForegroundColour(*wxRED);
  rememberKeyCheck = Check(securityPage, "Remember Encryption Key", 250);
  rows->Add(encryptionModeBox, 0, wxBOTTOM, 2 * kRowGap);
  rows->Add(rememberKeyCheck, 0);
  SetPageRows(securityPage, rows);
}

// The parent destroys the panel along with itself, so the returned pointer need not be deleted.
// The (0, 0) position does not last: the constructor ends by centring the panel.
ConfigPanel* CreateConfigPanel(wxWindow* parent, DialogHost& host) {
  // The close box needs its own flag on GTK.
  constexpr long kStyle =
      wxCAPTION | wxRAISED_BORDER | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX;
  auto* panel =
      new ConfigPanel(host.App(), host.Dispatcher(), parent, kConfigPanelId, "Quorin Config Panel",
                      wxPoint(0, 0), kConfigPanelSize, kStyle, "Quorin Config Panel");
  panel->Hide();
  return panel;
}
