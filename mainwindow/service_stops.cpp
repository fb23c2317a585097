#include "mainwindow/service_stops.h"

#include <utility>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/mail/mail_stop.h"
#include "sessions/transfer/transfer_start.h"

namespace {

// True while `slot` of `app`'s session objects holds a run.
bool HoldsRun(AppGlobals& app, vqThreadRecord* SessionObjects::*slot) {
  SessionObjects* objects = app.sessions.get();
  return objects != nullptr && HasThreadRun(*objects, objects->*slot);
}

}  // namespace

ServiceStops::ServiceStops(AppGlobals& app, YesNoQuestion question)
    : app_(app), question_(std::move(question)) {}

int ServiceStops::Asking(int ask) const { return ask && question_ ? 1 : 0; }

bool ServiceStops::MayGoOn(int ask, const char* text) const {
  if (!Asking(ask)) return true;
  return question_(text);
}

int ServiceStops::StopFileTransfer(int force, int ask, int lockFlag) {
  // Without a transfer in progress the core drops leftover runs without a word.
  int asked = 0;
  if (app_.transferActive.load()) {
    Report(app_, lockFlag, "Stopping SPPFT thread");
    asked = Asking(ask);
    if (!MayGoOn(asked, kTransferQuestion)) return 0;
  }
  return StopTransferThreads(app_, force, lockFlag, asked);
}

int ServiceStops::StopSppcServer(int force, int ask) {
  if (HoldsRun(app_, &SessionObjects::serverThreadRecord)) {
    Report(app_, kGuiLock, "Stopping SPPC server thread");
    if (!MayGoOn(ask, kHostingQuestion)) return 0;
  }
  return StopChatServer(app_, force);
}

int ServiceStops::StopSppcTk(int force, int ask) {
  // The running flag is the core's to clear, and only once the stop goes ahead: after a No the
  // session goes on as it was, and a later stop finds it running.
  if (Asking(ask) && HoldsRun(app_, &SessionObjects::receiveThreadRecord)) {
    Report(app_, kGuiLock, "Stopping SPPC TK thread");
    if (app_.connected.load() && !MayGoOn(ask, kSessionQuestion)) return 0;
  }
  return StopReceiveThread(app_, force);
}

int ServiceStops::StopSendmail(int force, int ask) {
  if (!HoldsRun(app_, &SessionObjects::sendmailThreadRecord)) return 1;
  Report(app_, kGuiLock, "Stopping sendmail thread");
  if (!MayGoOn(ask, kMailQuestion)) return 0;
  return StopSendmailThread(app_, force, /*announce=*/0);
}

int ServiceStops::StopAllThreads(int force, int ask) {
  if (!StopFileTransfer(force, ask, kGuiLock) && !force) return 0;
  if (!StopSppcServer(force, ask) && !force) return 0;
  if (!StopSppcTk(force, ask) && !force) return 0;
  if (!StopSendmail(force, ask) && !force) return 0;
  return 1;
}
