// The Edit menu's commands: the preferences panel (the external applications dialog follows with
// its window).
#include "dialogs/config_panel.h"
#include "mainwindow/main_frame.h"

void MainFrame::OnPreferences(wxCommandEvent& /*event*/) {
  if (configPanel_ != nullptr) configPanel_->ShowPanel();
}
