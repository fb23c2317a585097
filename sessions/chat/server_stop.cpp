/*
 * Stops the held run of the chat server and reports how that went, then clears the hosting flags,
 * which a failed stop without force never reaches.
 */
#include "sessions/chat/server_stop.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"

int StopChatServer(AppGlobals& app, int force) {
  const char* outcome = nullptr;
  SessionObjects* objects = app.sessions.get();
  if (objects != nullptr) {
    const ThreadStopResult stop =
        StopThreadRun(*objects, objects->serverThread, objects->serverThreadRecord, force);
    switch (stop.outcome) {
      case ThreadStopOutcome::kNoRun: break;
      case ThreadStopOutcome::kEnded:
      case ThreadStopOutcome::kStopped: outcome = "SPPC server thread stopped"; break;
      case ThreadStopOutcome::kWaitFailed:
      case ThreadStopOutcome::kCancelFailed:
        Report(app, kGuiLock,
               stop.outcome == ThreadStopOutcome::kWaitFailed
                   ? "Error waiting for SPPC server thread"
                   : "Error stopping SPPC server thread");
        // The error line is already out: without force this leaves connectedClients and hosting
        // untouched, while a forced stop goes on to a second report and clears both.
        if (!stop.forced) return 0;
        outcome = "SPPC server thread forced to stop";
        break;
    }
  }
  if (outcome != nullptr) Report(app, kGuiLock, outcome);
  app.connectedClients = 0;
  app.hosting = 0;
  return 1;
}
