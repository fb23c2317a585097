// The File menu's commands: saving the conversation, sending a file, browsing received files and
// stopping a file transfer.
#include <wx/filedlg.h>

#include <string>

#include "app/app_globals.h"
#include "app/launch.h"
#include "dialogs/send_file_dialog.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "mainwindow/session_file.h"
#include "support/files/message_box.h"
#include "windows_common/command_refusals.h"
#include "windows_common/keep_working_folder.h"
#include "windows_common/toolkit_text.h"

namespace {

void ShowRefusal(const Refusal& refusal) {
  vqMessageBox::Show(refusal.message, refusal.detail, refusal.tail);
}

// Asks for the file (when `ask`) and writes the conversation pane's text to it. Returns without
// saving when the dialog is cancelled. The working folder stays as it is: every path the program
// keeps is absolute, and nothing may come to depend on where a save went.
void SaveConversation(MainFrame& frame, bool ask, const char* question) {
  AppGlobals& app = frame.App();
  if (ask) {
    const KeepWorkingFolder keep;
    // The chooser starts in the base folder.
    wxFileDialog dialog(&frame, question, ToolkitText(app.baseFolder), wxEmptyString, "*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = TextBytes(dialog.GetPath());
    app.saveFilePath = path.c_str();
    app.saveFileName = path.c_str();
  }
  const char* name = app.saveFileName.c_str();
  ConversationTextCtrl* pane = frame.ConversationPane();
  const std::string text = pane != nullptr ? TextBytes(pane->HeldText()) : std::string();
  if (!WriteSessionFile(name, text.data(), text.size())) {
    vqMessageBox::Show("Cannot write to the ", name, " file!");
    return;
  }
  frame.WriteStatusBar(wxString("Saved ") + ToolkitText(app.saveFileName), 0);
}

}  // namespace

void MainFrame::OnSaveSession(wxCommandEvent& /*event*/) {
  SaveConversation(*this, NeedsSaveDialog(App().saveFileName, App().saveFilePath),
                   "Save this session:");
}

void MainFrame::OnSaveSessionAs(wxCommandEvent& /*event*/) {
  SaveConversation(*this, true, "Save this session as:");
}

void MainFrame::OnSendFile(wxCommandEvent& /*event*/) {
  const Refusal refusal = SendFileRefusal(SessionFlagsOf(App()));
  if (refusal.Refuses()) {
    ShowRefusal(refusal);
    return;
  }
  if (sendFileDialog_ != nullptr) sendFileDialog_->ResetAndShow();
}

void MainFrame::OnBrowseFiles(wxCommandEvent& /*event*/) {
  Launch(App(), App().downloadsFolder, App().fileManager);
}

void MainFrame::OnStopFileTransfer(wxCommandEvent& /*event*/) {
  const Refusal refusal = StopTransferRefusal(SessionFlagsOf(App()));
  if (refusal.Refuses()) {
    ShowRefusal(refusal);
    return;
  }
  if (statusBar_ != nullptr) statusBar_->EndBusy();
  if (App().transferActive.load() != 0) {
    StopFileTransfer(1, 0, 0);
  } else {
    ShowRefusal(NotTransferringRefusal());
  }
}
