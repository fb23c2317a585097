// What the tests of reporting and the log share: a clock fixed at 10:16:24 on 9 December 2026
// (local time), and an AppGlobals that reports to a recording double and to a log in a scratch
// folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "app/app_globals.h"
#include "app/log_file.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

// Seconds since 1970 of a local date and time.
inline int64_t LocalClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}

inline int64_t FixedClock() {
  static const int64_t clock = LocalClock(2026, 12, 9, 10, 16, 24);
  return clock;
}

inline constexpr const char* kStamp = "Dec 09 10:16:24: ";
// `text` as a report line with the fixed clock's stamp.
inline std::string Stamped(const std::string& text) { return kStamp + text; }
inline constexpr const char* kCreationLine = "Quorin Log file created: Dec 09, 2026 10:16:24";

// An AppGlobals with the fixed clock, status output on, the recorder as its windows and logging
// on (the log is opened by OpenLog).
class ReportFixture {
 public:
  ReportFixture() {
    app.productName = "Quorin";
    app.clockSource = &FixedClock;
    app.statusOutputEnabled = 1;
    app.enableLogging = 1;
    app.logCacheSlots = 1;
    app.windows = &windows;
  }
  ~ReportFixture() { app.windows = nullptr; }

  // Opens the log on `name` in the scratch folder.
  void OpenLog(const std::string& name = "quorin.log") {
    app.OpenLog(vqString(scratch.File(name).c_str()));
  }
  std::string LogPath() const { return app.logPath.c_str(); }
  std::string LogText() const { return ReadWhole(LogPath()); }
  std::vector<std::string> StatusLines() const {
    return windows.Texts(RecordingWindows::Kind::kStatusLine);
  }

  ScratchFolder scratch;
  RecordingWindows windows;
  AppGlobals app;
};
