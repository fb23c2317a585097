// LateReportGate: lets work that outlives the call that started it (the watch over a launched
// document's opener) report to its AppGlobals only while that AppGlobals exists.
//
// AppGlobals::lateReports holds one; such work keeps a shared copy of the pointer. The AppGlobals
// destructor closes the gate before anything else, so a report either has finished by then or
// never runs.
//
// Thread safety: any thread. A report holds the gate while it runs: it must not wait for the
// thread that destroys the AppGlobals (window services never do).
#pragma once

#include <functional>
#include <mutex>

class AppGlobals;

class LateReportGate {
 public:
  explicit LateReportGate(AppGlobals* app) : app_(app) {}
  LateReportGate(const LateReportGate&) = delete;
  LateReportGate& operator=(const LateReportGate&) = delete;

  // Runs `report` on the AppGlobals while it exists and returns true; false, with nothing run,
  // once the gate is closed.
  bool Run(const std::function<void(AppGlobals&)>& report) {
    std::lock_guard<std::mutex> hold(lock_);
    if (app_ == nullptr) return false;
    report(*app_);
    return true;
  }

  // Closes the gate; returns once a report that was running has finished. Later Runs do nothing.
  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    app_ = nullptr;
  }

 private:
  std::mutex lock_;
  AppGlobals* app_;  // guarded by lock_; null once closed
};
