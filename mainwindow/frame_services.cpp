// The main frame as the windows the application core and the sessions see (WindowServices),
// apart from the output methods (frame_output.cpp), the conversation (frame_conversation.cpp) and
// the stops (frame_stops.cpp).
#include <string>

#include "app/app_globals.h"
#include "dialogs/event_window.h"
#include "mainwindow/main_frame.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/program_message_box.h"
#include "windows_common/toolkit_text.h"

// The output methods (1-4) are in frame_output.cpp.

bool MainFrame::IsMinimised() { return minimised_.load(); }

void MainFrame::AppendEventText(const char* text) {
  if (closing_.load() || eventWindow_ == nullptr) return;
  eventWindow_->AppendTextLocked(ToolkitText(text));
}

void MainFrame::ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  // A worker's box opens from the event loop, never half way through a handler.
  dispatcher_->RunOrPostBox([this, message = std::string(text)] {
    ShowProgramMessageBox(ToolkitText(message.data(), message.size()), this);
  });
}

// The stops (9-12) are in frame_stops.cpp.
