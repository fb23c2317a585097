// The splitter's lower pane: the chat panel, its input in the own-text colour.
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"

void MainFrame::CreateLowerPane() {
  chatPanel_ = CreateChatPanel(splitter_);
  if (chatPanel_ == nullptr) return;
  AppGlobals& app = App();
  chatPanel_->Input()->SetForegroundColour(ToColour(app.CopyShared(app.localTextColour)));
  chatPanel_->Input()->Refresh(true);
}

wxWindow* MainFrame::ChatPanelWindow() const { return chatPanel_; }
