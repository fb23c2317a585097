#include "mainwindow/service_stops.h"

#include "app/app_globals.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/mail/mail_stop.h"

// Each service's stop is the sessions' own stop core where one exists (the chat server's, the
// receive thread's and the mail thread's); the file transfer's slots are stopped directly with
// StopThreadRun, without reports, until its stop core exists.

namespace {

int StopSlot(AppGlobals& app, vqThread& thread, vqThreadRecord*& slot, int force) {
  return StopThreadRun(*app.sessions, thread, slot, force).SlotFreed() ? 1 : 0;
}

}  // namespace

int StopTransferService(AppGlobals& app, int force) {
  if (!app.sessions) return 1;
  SessionObjects& objects = *app.sessions;
  // The sending side's worker first: it may start the file server.
  const int upload = StopSlot(app, objects.uploadThread, objects.uploadThreadRecord, force);
  const int server =
      StopSlot(app, objects.transferServerThread, objects.transferServerThreadRecord, force);
  return upload & server;
}

int StopChatServerService(AppGlobals& app, int force) {
  if (!app.sessions) return 1;
  return StopChatServer(app, force);
}

int StopReceiveService(AppGlobals& app, int force) {
  if (!app.sessions) return 1;
  return StopReceiveThread(app, force);
}

int StopMailService(AppGlobals& app, int force) {
  if (!app.sessions) return 1;
  return StopSendmailThread(app, force);
}
