/*
 * Builds the main window's menu bar from tables of rows. The row helpers fill MenuRow values,
 * BuildMenu turns each list into a wxMenu, and BuildMainMenuBar hangs the menus on the bar it
 * returns. The ids in the rows are what connects an entry to its handler, and the toolbar's tools
 * send the same ids. The state is only read, for the product and maker names.
 */
#include "mainwindow/main_menus.h"

#include <initializer_list>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "windows_common/toolkit_text.h"

namespace {

// One menu entry before it becomes a toolkit item. The kind decides how BuildMenu treats it; for a
// separator the other fields are ignored.
struct MenuRow {
  int id;
  wxString text;
  const char* help;
  wxItemKind kind;
};

// A separator row.
MenuRow Separator() { return MenuRow{0, wxString(), "", wxITEM_SEPARATOR}; }

MenuRow Item(int id, const wxString& text, const char* help) {
  return MenuRow{id, text, help, wxITEM_NORMAL};
}

MenuRow CheckItem(int id, const wxString& text, const char* help) {
  return MenuRow{id, text, help, wxITEM_CHECK};
}

// Appends the rows in list order, which is their order on screen. The menu is allocated with new
// and handed to the caller, who must attach it to a bar or delete it.
wxMenu* BuildMenu(std::initializer_list<MenuRow> rows) {
  wxMenu* menu = new wxMenu();
  for (const MenuRow& row : rows) {
    if (row.kind == wxITEM_SEPARATOR) {
      // Takes this path so that the separator's placeholder id 0 never reaches Append as a
      // command.
      menu->AppendSeparator();
    } else {
      menu->Append(row.id, row.text, wxString(row.help), row.kind);
    }
  }
  return menu;
}

// The front text carries its own trailing blank, as in "About ", because nothing is put between
// the two parts.
wxString Joined(const char* front, const vqString& back) {
  return wxString(front) + ToolkitText(back);
}

}  // namespace

// The caller owns the returned bar until it gives it to a frame. In the entry texts "&" marks the
// mnemonic letter and the part after a tab is the shortcut, so "E&xit\tAlt-X" shows Exit with x
// underlined and answers to Alt-X.
wxMenuBar* BuildMainMenuBar(const AppGlobals& app) {
  // The texts and help strings are the program's own; "Save conversation " keeps its blank and
  // "converstion" its spelling.
  wxMenu* file = BuildMenu({
      Item(ID_SAVE_SESSION, "Save Session", "Save conversation "),
      Item(ID_SAVE_AS, "Save As", "Save conversation as"),
      Separator(),
      Item(ID_SEND_FILE, "Send A File", "Send a file to a remote host"),
      Item(ID_BROWSE_FILES, "Browse Files", "Browse files uploaded from remote host"),
      Item(ID_STOP_TRANSFER, "Stop File Transfer", "Stop sending or receiving a file"),
      Separator(),
      Item(ID_EXIT, "E&xit\tAlt-X", "Exit this program"),
  });
  wxMenu* edit = BuildMenu({
      Item(ID_PREFERENCES, "Preferences", "Edit user preferences"),
      Separator(),
      Item(ID_APPLICATIONS, "Applications", "Edit external applications"),
  });
  wxMenu* format = BuildMenu({
      Item(ID_SELECT_FONT, "Select Font", "Select a new text window font"),
      Item(ID_SENDER_COLOR, "Select Sender's Font Color",
           "Select font color for the sender's text messages"),
      Item(ID_MY_COLOR, "Select My Font Color", "Select font color for my text messages"),
      Separator(),
      Item(ID_BACKGROUND_COLOR, "Select Background Color",
           "Select a new text window background color"),
  });
  wxMenu* print = BuildMenu({
      Item(ID_PRINT, "Print", "Print converstion to a selected printer"),
      Item(ID_PREVIEW, "Preview", "Preview the document before printing"),
      Item(ID_PAGE_SETUP, "Page Setup", "Setup the page options"),
      Item(ID_PRINTER_SETUP, "Printer Setup", "Setup the printer options"),
  });
  // The names are copied into the entries here, so changing them in the state later does not alter
  // a menu already built.
  wxMenu* help = BuildMenu({
      Item(ID_HELP_TOPICS, "&Help Topics", "On-line Help"),
      Separator(),
      Item(ID_ABOUT, Joined("About ", app.productName), "Information about this program"),
      Separator(),
      Item(ID_CONTACT, Joined("Contact ", app.makerName), "Contact information"),
      Separator(),
      Item(ID_HOME_PAGE, ToolkitText(app.productName) + " Home Page",
           "Visit this program's home page"),
      Separator(),
      Item(ID_WINSOCK_INFO, "WinSock Info", "Display your current WinSock version"),
  });
  // The two toolbar entries are check items because the frame reads and sets their marks by id;
  // Check and IsChecked need a checkable item. Both start unchecked, and the frame marks View
  // Toolbar from the settings afterwards.
  wxMenu* view = BuildMenu({
      Item(ID_CLEAR, "Clear\tCtrl-Z", "Clear the text screen"),
      Separator(),
      Item(ID_VIEW_STATUS, "View Status Window\tCtrl-S", "View the status window"),
      Item(ID_CLOSE_STATUS, "Close Status Window", "Close the status window"),
      Item(ID_CLEAR_STATUS, "Clear Status Window", "Clear the status window"),
      Separator(),
      CheckItem(ID_VIEW_TOOLBAR, "View Toolbar", "Toggle the toolbar on and off"),
      CheckItem(ID_MOVE_TOOLBAR, "Move Toolbar", "Move the toolbar"),
  });

  wxMenuBar* bar = new wxMenuBar();
  // The order of these calls, not the order the menus were built in, sets their places: View was
  // built last but stands fourth. Each Append passes ownership of the menu to the bar.
  bar->Append(file, "&File");
  bar->Append(edit, "&Edit");
  bar->Append(format, "Format");
  bar->Append(view, "&View");
  bar->Append(print, "&Print");
  bar->Append(help, "&Help");
  return bar;
}
