/*
 * Collects stamped notices in app.startupNotices, then writes them to the log and the status
 * window. Logging leaves the list intact, so it must come before showing, which empties it.
 */
#include "app/startup_notices.h"

#include "app/app_globals.h"
#include "app/report.h"

void AddStartupNotice(AppGlobals& app, const char* text1, const char* text2) {
  if (text1 == nullptr) return;
  vqString notice(text1);
  StampLine(app, notice);
  if (text2 != nullptr) {
    vqString second(text2);
    // Stamped separately because both lines are later written as one text.
    StampLine(app, second);
    notice << "\r\n" << second;
  }
  app.startupNotices.push_back(notice);
}

void ReportOrKeepForStatusWindow(AppGlobals& app, int lockFlag, const char* text1,
                                 const char* text2) {
  Report(app, lockFlag, text1, text2);
  if (app.Windows() == nullptr) AddStartupNotice(app, text1, text2);
}

void LogStartupNotices(AppGlobals& app) {
  for (const vqString& notice : app.startupNotices) LogWrite(app, 0, notice.c_str());
}

void ShowStartupNotices(AppGlobals& app) {
  for (const vqString& notice : app.startupNotices) StatusWindowWrite(app, 0, notice.c_str());
  app.startupNotices.clear();
}
