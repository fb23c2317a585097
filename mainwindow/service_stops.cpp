#include "mainwindow/service_stops.h"

#include "app/app_globals.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/mail/mail_stop.h"
#include "sessions/transfer/transfer_start.h"

// Each service's stop is the sessions' own stop core (the file transfer's, the chat server's, the
// receive thread's and the mail thread's).

int StopTransferService(AppGlobals& app, int force) {
  if (!app.sessions) return 1;
  return StopTransferThreads(app, *app.sessions, force, 0);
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
