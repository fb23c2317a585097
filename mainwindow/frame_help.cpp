// The Help menu: the help pages, a mail to the maker, the home page and the About box. The
// documents go to the configured programs through Launch, which never waits for them and reports
// a document that cannot be opened itself.
#include <wx/msgdlg.h>

#include "app/app_globals.h"
#include "app/launch.h"
#include "mainwindow/main_frame.h"
#include "support/files/file_utils.h"
#include "support/files/message_box.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char* kNoLocalHelp =
    "Cannot find any locally installed help files.\nDefaulting to the Quorin Internet home page.\n";

}  // namespace

void MainFrame::OnHelpTopics(wxCommandEvent&) {
  AppGlobals& app = App();
  if (FileExists(app.helpFile.c_str())) {
    Launch(app, app.helpFile, app.helpLauncher);
    return;
  }
  // Not an error: the home page stands in for the local pages once the user has read why.
  vqMessageBox::Show(kNoLocalHelp, " ", " ");
  Launch(app, app.homePage, app.webBrowser);
}

void MainFrame::OnContact(wxCommandEvent&) {
  AppGlobals& app = App();
  vqString mail("mailto:");
  mail << app.contactAddress;
  Launch(app, mail, app.mailClient);
}

void MainFrame::OnHomePage(wxCommandEvent&) {
  AppGlobals& app = App();
  Launch(app, app.homePage, app.webBrowser);
}

void MainFrame::OnAbout(wxCommandEvent&) {
  const AppGlobals& app = App();
  const wxString text = wxString::Format("%s version %s\nDesigned for %s\n",
                                         ToolkitText(app.productName),
                                         ToolkitText(app.productVersion),
                                         ToolkitText(app.platformText));
  wxMessageBox(text, "About Box", wxOK | wxICON_INFORMATION, this);
}
