/*
 * Moves non-empty reports into a vector and empties it after emitting, so a second Tell repeats
 * nothing.
 */
#include "app/held_reports.h"

#include <utility>

#include "app/report.h"

void HeldReports::Add(vqString report) {
  if (!report.IsEmpty()) reports_.push_back(std::move(report));
}

void HeldReports::Tell(AppGlobals& app, int lockFlag) {
  for (const vqString& report : reports_) EmitReport(app, lockFlag, report.c_str());
  reports_.clear();
}
