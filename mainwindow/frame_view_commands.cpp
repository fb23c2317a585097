// The View menu's commands on the conversation pane and the status window.
#include <wx/textctrl.h>

#include "mainwindow/main_frame.h"
#include "windows_common/status_window.h"

void MainFrame::OnClear(wxCommandEvent& /*event*/) {
  if (conversationPane_ == nullptr) return;
  conversationPane_->Clear();
  // The pane's text went back to the heap; a worker gives its pages back to the system.
  memoryReturn_.Start();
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
