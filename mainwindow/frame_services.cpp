// The main frame as the windows the application core and the sessions see (WindowServices),
// apart from the conversation (frame_conversation.cpp).
#include <string>

#include "app/app_globals.h"
#include "mainwindow/gui_dispatcher.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/program_message_box.h"
#include "mainwindow/service_stops.h"
#include "mainwindow/toolkit_text.h"

namespace {

// Result of an output method: 1 while the windows take output, 0 once they are closing.
int OutputResult(const GuiDispatcher& dispatcher) { return dispatcher.IsShutDown() ? 0 : 1; }

}  // namespace

int MainFrame::AppendStatusWindowLine(const char* /*text*/, int /*lockStream*/,
                                      int /*newlineFirst*/) {
  return OutputResult(*dispatcher_);
}

int MainFrame::WriteStatusBar(const char* text, int /*lockStream*/) {
  if (text == nullptr) text = "";
  return dispatcher_->RunOrPost([this, line = std::string(text)] {
    SetStatusText(ToolkitText(line.data(), line.size()), 0);
  });
}

int MainFrame::SetBusyIndicator(int /*busy*/, int /*lockStream*/) {
  return OutputResult(*dispatcher_);
}

int MainFrame::SetConnectionIndicator(int /*state*/, int /*lockStream*/) {
  return OutputResult(*dispatcher_);
}

bool MainFrame::IsMinimised() { return minimised_.load(); }

void MainFrame::AppendEventText(const char* /*text*/) {}

void MainFrame::ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  dispatcher_->RunOrPost([this, message = std::string(text)] {
    ShowProgramMessageBox(ToolkitText(message.data(), message.size()), this);
  });
}

// The stops ask nothing yet: each ends its service at once, on the calling thread.

int MainFrame::StopFileTransfer(int force, int /*ask*/, int /*reportFlag*/) {
  if (closing_.load()) return 0;
  return StopTransferService(App(), force);
}

int MainFrame::StopSppcServer(int force, int /*ask*/) {
  if (closing_.load()) return 0;
  return StopChatServerService(App(), force);
}

int MainFrame::StopSppcTk(int force, int /*ask*/) {
  if (closing_.load()) return 0;
  return StopReceiveService(App(), force);
}

int MainFrame::StopSendmail(int force, int /*ask*/) {
  if (closing_.load()) return 0;
  return StopMailService(App(), force);
}
