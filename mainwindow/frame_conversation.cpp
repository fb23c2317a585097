// The conversation pane of the main frame and the window half of the conversation stream: every
// finished line, from any thread, is appended whole on the GUI thread in its colour.
#include <wx/textctrl.h>

#include <string>

#include "app/app_globals.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/toolkit_text.h"

void MainFrame::CreateConversationWindow() {
  // No size of its own: the splitter gives the pane its upper part (a size given here would
  // become the pane's minimum and hold the sash below it).
  conversationPane_ = new ConversationTextCtrl(
      splitter_, kConversationPaneId, wxEmptyString, wxPoint(0, 0), wxDefaultSize,
      wxHSCROLL | wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
  AppGlobals& app = App();
  conversationPane_->SetFont(MakeFont(app.CopyShared(app.userFont)));
  conversationPane_->SetBackgroundColour(ToColour(app.CopyShared(app.backgroundColour)));
  conversationPane_->AppendShown(
      ToolkitUtf8(std::string(app.productName.c_str()) +
                  " secure private point-to-point conversations\n"),
      *wxBLACK);
  // From here on the lines of app.conversation reach the pane through AppendConversation once
  // app.windows points to this frame.
}

void MainFrame::AppendConversation(const char* text, Rgb textColour) {
  if (text == nullptr) return;
  // A copy of the bytes travels, made the toolkit's UTF-8 here (on a worker, the receive thread
  // for a partner's lines) so that the GUI thread only files it; the colour is a plain value.
  dispatcher_->RunOrPost([this, line = ToolkitUtf8(text), textColour] {
    ShowConversationLine(line, textColour);
  });
}

void MainFrame::ShowConversationLine(const std::string& text, Rgb textColour) {
  conversationPane_->AppendShown(text, ToColour(textColour));
}
