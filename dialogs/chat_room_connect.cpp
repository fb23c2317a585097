// The chatroom connection dialog's Connect: check, store, then run the chatroom client's log-on
// while the event window shows its progress and offers Cancel.
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "app/report.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/chat_room_entries.h"
#include "dialogs/chat_room_store.h"
#include "dialogs/dialog_host.h"
#include "dialogs/event_window.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/message_box.h"
#include "support/text/wipe_on_exit.h"
#include "windows_common/connect_refusal.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr const char* kRoomNotConnected = "The chatroom client was not connected";
constexpr const char* kRoomStartError = "Error starting chatroom client thread";

// A refusal in the program's message box (its two extra parts are single blanks).
void RefuseRoom(const char* text) { vqMessageBox::Show(text, " ", " "); }

// The four fields as the user left them, the password in a text that is wiped when it goes.
struct Fields {
  vqString userName, password, host, port;
};

void ReadFields(const ChatRoomConnectPanel& panel, Fields* fields) {
  fields->password.MarkSecret();
  fields->userName = panel.userNameText->GetValue();
  fields->password = panel.passwordText->GetValue();
  fields->host = panel.hostText->GetValue();
  fields->port = panel.portText->GetValue();
}

}  // namespace

void ChatRoomConnectPanel::OnConnect(wxCommandEvent&) {
  DialogHost& frame = *host_;
  EventWindow* events = frame.GetEventWindow();
  if (events == nullptr || !frame.App().sessions) return;
  AppGlobals& app = frame.App();

  // The dialog is modeless and may have been left open while a session began: one live session
  // at a time, and the live session's key must not change under it.
  if (const char* refusal = ConnectRefusal(app)) {
    RefuseRoom(refusal);
    return;
  }

  ChatRoomEntries entries;
  {
    Fields fields;
    WipeOnExit wipeTyped(&fields.password);
    ReadFields(*this, &fields);
    if (const char* refusal = CheckChatRoomEntries(fields.userName, fields.password, fields.host,
                                                   fields.port, &entries)) {
      RefuseRoom(refusal);
      return;
    }
  }
  const vqString host = entries.host;
  const int port = entries.port;
  if (!StoreChatRoomEntries(app, entries, rememberCheck->GetValue())) return;

  Show(false);
  events->PrepareWait(app.sessionTimeout.load());
  frame.SetConnectionIndicator(1, kGuiLock);
  vqString connecting("Connecting to host ");
  connecting << host;
  events->AppendText(ToolkitText(connecting));
  connecting << " port " << port;
  Report(app, kGuiLock, connecting.c_str());

  SessionObjects& objects = *app.sessions;
  const int32_t started =
      StartThreadRun(objects, objects.roomClientThread, objects.roomClientThreadRecord);
  if (started != kThreadNoError) {
    Report(app, kGuiLock, kRoomStartError, ThreadErrorText(started), kRoomNotConnected);
    events->AppendText(kRoomStartError);
    events->AppendText(kRoomNotConnected);
    // A run still going owns the socket; only an idle thread object's socket may be closed.
    if (started != kThreadAlreadyRunning) objects.roomClientThread.Close();
    frame.SetConnectionIndicator(0, kGuiLock);
    return;
  }

  // A run that handed its session over has connected, whatever a late Cancel did to it.
  const WaitResult result =
      events->WaitForThread(app, objects.roomClientThreadRecord, kChatRoomWaitTexts,
                            [&objects] { return objects.roomClientThread.HandedOver(); });
  if (result.end == WaitEnd::kCancelled) return;  // told, light off, record gone
  if (result.exitValue < 0) {
    events->AppendText(kRoomNotConnected);
    Report(app, kGuiLock, kRoomNotConnected);
    objects.roomClientThread.Close();
    frame.SetConnectionIndicator(0, kGuiLock);
    return;
  }
  // The session runs in the receive thread under the chatroom user name; the light stays on.
  frame.WriteStatusBar(wxString("Connected to chatroom session"), kGuiLock);
  events->RequestCancel();
}
