/*
 * Builds one notice per AppGlobals: the flag is exchanged first, so later calls return whatever
 * path they bring.
 */
#include "app/lock_free_notice.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "app/startup_notices.h"

void TellWrittenWithoutLock(AppGlobals& app, const char* path) {
  if (app.lockFreeWritesTold.exchange(true)) return;
  vqString notice(kLockFreeNotice);
  notice << (path != nullptr ? path : "");
  ReportOrKeepForStatusWindow(app, kGuiLock, notice.c_str(), kLockFreeAdvice);
}
