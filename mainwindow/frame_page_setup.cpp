// The Page Setup command.
#include "mainwindow/main_frame.h"
#include "mainwindow/page_setup_dialog.h"

// GetPageSetupDialog may give null; the command then does nothing.
void MainFrame::OnPageSetup(wxCommandEvent&) {
  if (PageSetupDialog* dialog = GetPageSetupDialog()) dialog->ShowDialog();
}
