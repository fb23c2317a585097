// The chat panel's session buttons other than Host and Send: Connect, ChatRoom, Invite, Stats,
// Config and End. Each refuses what does not fit the session state with a message box, and
// otherwise shows one of the main frame's windows or ends the running services. A window that
// is not there (it could not be made) is skipped.
#include "app/app_globals.h"
#include "app/clock_source.h"
#include "mainwindow/chat_panel.h"
#include <wx/textctrl.h>

#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/config_panel.h"
#include "dialogs/connect_panel.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/online_stats_dialog.h"
#include "mainwindow/end_session_steps.h"
#include "mainwindow/invitation_text.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/question_box.h"
#include "support/files/message_box.h"
#include "windows_common/connect_refusal.h"
#include "windows_common/toolkit_text.h"

namespace {

// Shows the refusal, if any; true when there was one.
bool Refused(const char* refusal) {
  if (refusal == nullptr) return false;
  vqMessageBox::Show(refusal, " ", " ");
  return true;
}

}  // namespace

void ChatPanel::OnConnect(wxCommandEvent& /*event*/) {
  if (Refused(ConnectRefusal(App()))) return;
  // The connect panel shows whether a name was entered or not.
  AskScreenName();
  if (ConnectPanel* panel = Frame().GetConnectPanel()) panel->ShowPanel();
}

void ChatPanel::OnChatRoom(wxCommandEvent& /*event*/) {
  if (Refused(ConnectRefusal(App()))) return;
  if (ChatRoomConnectPanel* panel = Frame().GetChatRoomPanel()) panel->ShowPanel();
}

void ChatPanel::OnInvite(wxCommandEvent& /*event*/) {
  if (App().hosting.load() == 0) {
    vqMessageBox::Show("You are not currently hosting a chat session\n", " ", " ");
    return;
  }
  InvitationPanel* panel = Frame().GetInvitationPanel();
  if (panel == nullptr) return;
  const vqString text = InvitationText(InvitationFactsOf(App()), ReadClock(App().clockSource.load()));
  panel->MessageText()->Clear();
  panel->MessageText()->AppendText(ToolkitText(text));
  panel->Show(true);
}

void ChatPanel::OnStats(wxCommandEvent& /*event*/) {
  if (OnlineStatsDialog* dialog = Frame().GetStatsDialog()) {
    dialog->RefreshStatistics();
    dialog->ShowModal();
  }
}

void ChatPanel::OnConfig(wxCommandEvent& /*event*/) {
  if (ConfigPanel* panel = Frame().GetConfigPanel()) panel->ShowPanel();
}

void ChatPanel::OnEnd(wxCommandEvent& /*event*/) { EndSession(1); }

void ChatPanel::EndSession(int ask) {
  EndSessionSteps(App(), Frame(), QuestionBox(this)).Run(ask);
}
