// The Connect panel's Connect button: check, record, start the chat client thread, wait for it.
#include <wx/textctrl.h>

#include <string>

#include "app/app_globals.h"
#include "app/credential_files.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/report.h"
#include "app/window_services.h"
#include "dialogs/connect_fields.h"
#include "dialogs/connect_panel.h"
#include "dialogs/dialog_host.h"
#include "dialogs/event_window.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/message_box.h"
#include "support/files/time_stamp.h"
#include "windows_common/connect_refusal.h"
#include "windows_common/toolkit_text.h"

namespace {

const char kChatNotConnected[] = "The chat client was not connected";
const char kChatStartError[] = "Error starting chat client thread";

// A refusal in the program's message box (its two extra parts are single blanks).
void RefuseConnect(const char* text) { vqMessageBox::Show(text, " ", " "); }

void ShowLight(AppGlobals& app, int state) {
  if (WindowServices* windows = app.Windows()) windows->SetConnectionIndicator(state, kGuiLock);
}

// Makes the checked fields the target of the next connection.
void TakeTarget(AppGlobals& app, const ConnectTarget& target) {
  app.SetShared(app.serverAddress, target.address.c_str());
  app.chatPort.store(target.port);
  const vqString current = app.CopyShared(app.sessionKey);
  if (std::string(current.c_str(), current.Length()) != target.key) {
    app.SetShared(app.sessionKey, target.key.c_str());
    if (app.rememberEncryptionKey.load() != 0) (void)StoreEncryptionKey(app);  // it reports
  }
  app.SetShared(app.sessionServerText, target.address.c_str());
  vqTimeStamp stamp;
  app.SetShared(app.sessionStartText, stamp.FormatLong(false, ReadClock(app.clockSource.load())));
}

// Keeps the connection in the previous-connections list (without its key). A list that cannot
// be written never stops the connect; the user is told.
void RecordConnection(AppGlobals& app, const ConnectTarget& target) {
  if (!app.prevConnDb) return;
  ConnectionRecord entry(app.prevConnDb.get());
  entry.Set(target.name.c_str(), target.address.c_str(), target.port, nullptr);
  if (SaveListEntry(entry) != 1) {
    Report(app, 0, "Could not add database entry", target.name.c_str());
  }
}

}  // namespace

void ConnectPanel::OnConnect(wxCommandEvent&) {
  AppGlobals* app = &host_->App();
  EventWindow* events = host_->GetEventWindow();
  if (!app->sessions || events == nullptr) return;
  // The panel may stay open while a session starts elsewhere: a connect now would take over
  // the live session's peer record.
  if (const char* refusal = ConnectRefusal(*app)) {
    RefuseConnect(refusal);
    return;
  }
  const ConnectEntry typed{TextBytes(nameField_->GetValue()), TextBytes(addressField_->GetValue()),
                           TextBytes(portField_->GetValue()), TextBytes(keyField_->GetValue())};
  ConnectTarget target;
  const std::string refusal = CheckConnectEntry(typed, &target);
  if (!refusal.empty()) {
    RefuseConnect(refusal.c_str());
    return;
  }

  TakeTarget(*app, target);
  RecordConnection(*app, target);

  Show(false);
  events->PrepareWait(app->sessionTimeout.load());
  ShowLight(*app, 1);
  const std::string connecting = "Connecting to host " + target.address;
  events->AppendText(ToolkitText(connecting.data(), connecting.size()));
  Report(*app, kGuiLock,
         ("Connecting to host " + target.address + " port " + std::to_string(target.port)).c_str());

  SessionObjects& objects = *app->sessions;
  const int32_t started = StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord);
  if (started != kThreadNoError) {
    Report(*app, kGuiLock, kChatStartError, ThreadErrorText(started), kChatNotConnected);
    events->AppendText(kChatStartError);
    events->AppendText(kChatNotConnected);
    // A run still going owns the socket; only an idle thread object's socket may be closed here.
    if (started != kThreadAlreadyRunning) objects.clientThread.Close();
    ShowLight(*app, 0);
    return;
  }

  // A run that handed its session over has connected, whatever a late Cancel did to it.
  const WaitResult result =
      events->WaitForThread(*app, objects.clientThreadRecord, kConnectWaitTexts,
                            [&objects] { return objects.clientThread.HandedOver(); });
  if (result.end == WaitEnd::kCancelled) return;
  if (result.exitValue < 0) {
    events->AppendText(kChatNotConnected);
    Report(*app, kGuiLock, kChatNotConnected);
    objects.clientThread.Close();
    ShowLight(*app, 0);
    return;
  }
  if (WindowServices* windows = app->Windows()) {
    windows->WriteStatusBar("Connected to chat session", kGuiLock);
  }
  events->RequestCancel();
}
