// The View menu's commands on the conversation pane and the status window.
#include <wx/textctrl.h>

#include "mainwindow/main_frame.h"
#include "windows_common/status_window.h"

void MainFrame::OnClear(wxCommandEvent& /*event*/) {
  if (conversationPane_ != nullptr) conversationPane_->Clear();
}

void MainFrame::OnViewStatusWindow(wxCommandEvent& /*event*/) {
  if (statusWindow_ != nullptr) statusWindow_->Show(true);
}

void MainFrame::OnCloseStatusWindow(wxCommandEvent& /*event*/) {
  if (statusWindow_ != nullptr) statusWindow_->Show(false);
}

void MainFrame::OnClearStatusWindow(wxCommandEvent& /*event*/) {
  if (statusWindowText_ != nullptr) statusWindowText_->Clear();
}
