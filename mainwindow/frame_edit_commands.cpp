// The Edit menu's commands: the preferences panel and the external applications dialog.
#include "dialogs/config_panel.h"
#include "dialogs/ext_apps_dialog.h"
#include "mainwindow/main_frame.h"

void MainFrame::OnPreferences(wxCommandEvent& /*event*/) {
  if (configPanel_ != nullptr) configPanel_->ShowPanel();
}

void MainFrame::OnApplications(wxCommandEvent& /*event*/) {
  if (extAppsDialog_ != nullptr) extAppsDialog_->ShowDialog();
}
