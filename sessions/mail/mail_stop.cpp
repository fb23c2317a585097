/*
 * Stops the mail thread's run and turns the outcome of the stop into report lines and a 1 or 0 for
 * the caller.
 */
#include "sessions/mail/mail_stop.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"

int StopSendmailThread(AppGlobals& app, int force, int announce) {
  SessionObjects* objects = app.sessions.get();
  // Tested before the announcement, so that a stop with nothing to do stays silent. The run can
  // still go away before StopThreadRun takes it, hence the kNoRun case below.
  if (objects == nullptr || !HasThreadRun(*objects, objects->sendmailThreadRecord)) return 1;
  if (announce) Report(app, kGuiLock, "Stopping sendmail thread");
  const ThreadStopResult stop =
      StopThreadRun(*objects, objects->sendmailThread, objects->sendmailThreadRecord, force);
  switch (stop.outcome) {
    case ThreadStopOutcome::kNoRun:  // another stop took the run meanwhile
      return 1;
    case ThreadStopOutcome::kEnded:
    case ThreadStopOutcome::kStopped:
      Report(app, kGuiLock, "Sendmail thread stopped");
      return 1;
    case ThreadStopOutcome::kWaitFailed:
      Report(app, kGuiLock, "Error waiting for sendmail thread");
      break;
    case ThreadStopOutcome::kCancelFailed:
      Report(app, kGuiLock, "Error stopping sendmail thread");
      break;
  }
  // Reached by the two failure outcomes alone, since the others have returned.
  if (!stop.forced) return 0;
  Report(app, kGuiLock, "Sendmail thread forced to stop");
  return 1;
}
