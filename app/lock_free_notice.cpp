#include "app/lock_free_notice.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "app/startup_notices.h"

void TellWrittenWithoutLock(AppGlobals& app, const char* path) {
  if (app.lockFreeWritesTold.exchange(true)) return;
  vqString notice(kLockFreeNotice);
  notice << (path != nullptr ? path : "");
  Report(app, kGuiLock, notice.c_str(), kLockFreeAdvice);
  // At start-up, before the windows exist, the report reached the log only: the status window
  // shows it among start-up's notices.
  if (app.Windows() == nullptr) AddStartupNotice(app, notice.c_str(), kLockFreeAdvice);
}
