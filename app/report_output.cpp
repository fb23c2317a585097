// The two outputs of a report: the status window and the log.
#include "app/app_globals.h"
#include "app/log_file.h"
#include "app/report.h"
#include "app/window_services.h"
#include "support/threads/mutex_lock.h"

namespace {

constexpr const char* kLogFailureText = "Cannot write to log file ";

vqString ReportText(const char* a, const char* b, const char* c) {
  vqString text(a);
  if (b != nullptr) text << b;
  if (c != nullptr) text << c;
  return text;
}

}  // namespace

void EmitReport(AppGlobals& app, int lockFlag, const char* a, const char* b, const char* c) {
  if (a == nullptr) return;
  StatusWindowWrite(app, lockFlag, a, b, c);
  LogWrite(app, lockFlag, a, b, c);
}

void StatusWindowWrite(AppGlobals& app, int lockFlag, const char* a, const char* b,
                       const char* c) {
  if (a == nullptr || !app.statusOutputEnabled.load()) return;
  WindowServices* windows = app.Windows();
  if (windows == nullptr) return;  // no windows yet: the report reaches the log only
  windows->AppendStatusWindowLine(ReportText(a, b, c).c_str(), lockFlag != 0 ? 1 : 0, 1);
}

int LogWrite(AppGlobals& app, int lockFlag, const char* a, const char* b, const char* c) {
  if (a == nullptr || !app.enableLogging.load()) return 0;
  // One piece per report, made before the lock is taken: the cache hands it to the file in one
  // write, so a report is in the file whole or not at all.
  vqString piece(kLogLineEnd);
  piece << ReportText(a, b, c);
  bool written = false;
  bool tellFailure = false;
  vqString failedPath;
  {
    vqMutexLock hold(app.logLock.mutex);
    if (!hold.Held()) return 0;  // a worker being cancelled makes no further steps
    LogFile* log = app.logFile.get();
    if (log == nullptr) return 0;
    app.logLock.busy = 1;
    written = log->Write(piece.c_str(), piece.Length()) == 1;
    if (written && !app.logNoFlush.load()) written = log->FlushPieces();
    app.logLock.busy = 0;
    if (written) {
      log->failureTold = false;
    } else if (!log->failureTold) {
      log->failureTold = true;
      tellFailure = true;
      failedPath = log->Name();
    }
  }
  if (tellFailure) {
    vqString notice(kLogFailureText);
    notice << failedPath;
    StampLine(app, notice);
    StatusWindowWrite(app, lockFlag, notice.c_str());
  }
  return written ? 1 : 0;
}
