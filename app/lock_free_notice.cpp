#include "app/lock_free_notice.h"

#include "app/app_globals.h"
#include "app/report.h"

void TellWrittenWithoutLock(AppGlobals& app, const char* path) {
  if (app.lockFreeWritesTold.exchange(true)) return;
  vqString notice(kLockFreeNotice);
  notice << (path != nullptr ? path : "");
  Report(app, kGuiLock, notice.c_str(), kLockFreeAdvice);
}
