// The main frame's output methods: status-window lines, the busy gauge, the connection light and
// the status text, from any thread.
//
// Each output has one body, run on the GUI thread through the dispatcher: a call on the GUI
// thread runs after what is queued, a call elsewhere posts a copy of its arguments and returns.
// So a line (its "\n" and its text in one append) is never split, lines appear in the order their
// callers handed them over, and no caller ever waits for the GUI thread. The results: 1 while the
// windows take output, 0 once the frame is closing (then nothing runs). lockStream is accepted
// and not needed.
#include <wx/textctrl.h>

#include <string>

#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

int MainFrame::AppendStatusWindowLine(const char* text, int /*lockStream*/, int newlineFirst) {
  if (text == nullptr) text = "";
  return dispatcher_->RunOrPost([this, line = std::string(text), newlineFirst] {
    ShowStatusWindowLine(line, newlineFirst);
  });
}

int MainFrame::AppendStatusWindowLine(const wxString& text, int lockStream, int newlineFirst) {
  return AppendStatusWindowLine(TextBytes(text).c_str(), lockStream, newlineFirst);
}

int MainFrame::AppendStatusWindowLineCStr(const vqString& text, int lockStream,
                                          int newlineFirst) {
  return AppendStatusWindowLine(text.c_str(), lockStream, newlineFirst);
}

int MainFrame::WriteStatusBar(const char* text, int /*lockStream*/) {
  if (text == nullptr) text = "";
  return dispatcher_->RunOrPost([this, line = std::string(text)] { ShowStatusText(line); });
}

int MainFrame::WriteStatusBar(const wxString& text, int lockStream) {
  return WriteStatusBar(TextBytes(text).c_str(), lockStream);
}

int MainFrame::WriteStatusBarCStr(const vqString& text, int lockStream) {
  return WriteStatusBar(text.c_str(), lockStream);
}

int MainFrame::SetBusyIndicator(int busy, int /*lockStream*/) {
  return dispatcher_->RunOrPost([this, busy] { ShowBusy(busy); });
}

int MainFrame::SetConnectionIndicator(int state, int /*lockStream*/) {
  return dispatcher_->RunOrPost([this, state] { ShowConnectionState(state); });
}

void MainFrame::ShowStatusWindowLine(const std::string& text, int newlineFirst) {
  if (statusWindowText_ == nullptr) return;
  wxString line = newlineFirst != 0 ? wxString("\n") : wxString();
  line += ToolkitText(text.data(), text.size());
  statusWindowText_->AppendText(line);
}

void MainFrame::ShowBusy(int busy) {
  if (statusBar_ == nullptr) return;
  if (busy != 0) {
    statusBar_->BeginBusy();
  } else {
    statusBar_->EndBusy();
  }
}

void MainFrame::ShowConnectionState(int state) {
  if (statusBar_ != nullptr) statusBar_->SetConnectionState(state);
}

void MainFrame::ShowStatusText(const std::string& text) {
  SetStatusText(ToolkitText(text.data(), text.size()), 0);
}

void MainFrame::CacheStatusWindowText() {
  statusWindowText_ = statusWindow_ != nullptr ? statusWindow_->Text() : nullptr;
  // A forced close of the status window (the desktop session ending) must not leave the frame
  // pointing at it.
  if (statusWindow_ != nullptr) {
    statusWindow_->Bind(wxEVT_DESTROY, &MainFrame::OnStatusWindowGone, this);
  }
}

void MainFrame::OnStatusWindowGone(wxWindowDestroyEvent& event) {
  event.Skip();
  if (event.GetEventObject() != statusWindow_) return;  // one of its children
  statusWindow_ = nullptr;
  statusWindowText_ = nullptr;
}

void MainFrame::DestroyStatusWindow() {
  if (statusWindow_ == nullptr) return;
  statusWindow_->Unbind(wxEVT_DESTROY, &MainFrame::OnStatusWindowGone, this);
  statusWindowText_ = nullptr;
  statusWindow_->Destroy();
  statusWindow_ = nullptr;
}
