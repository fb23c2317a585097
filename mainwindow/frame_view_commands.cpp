// The View menu's commands on the conversation pane and the status window.
#include <wx/textctrl.h>

#include <chrono>
#include <future>
#include <system_error>

#include "mainwindow/main_frame.h"
#include "support/platform/freed_memory.h"
#include "windows_common/status_window.h"

void MainFrame::OnClear(wxCommandEvent& /*event*/) {
  if (conversationPane_ == nullptr) return;
  conversationPane_->Clear();
  // The pane's text went back to the heap, whose walk to give its pages back to the system takes
  // a while after a full pane: a worker does it, one at a time (a second Clear meanwhile freed
  // little). A worker that cannot start leaves the memory to be reused by the next lines.
  if (memoryReturn_.valid() &&
      memoryReturn_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return;
  }
  try {
    memoryReturn_ = std::async(std::launch::async, ReturnFreedMemoryToSystem);
  } catch (const std::system_error&) {
    memoryReturn_ = std::future<void>();
  }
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
