// Test helper: a Cancel pressed from inside a handler's worker wait, as a user would press it while
// the event window shows the wait.
#pragma once

#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "support/threads/thread.h"

// Runs `press` (a button whose handler waits for a worker) and, from inside that wait, `cancel`
// once `ready` holds (the far end has the connection). Returns the seconds from the cancel to the
// handler's return.
inline double SecondsFromCancelToReturn(const std::function<bool()>& ready,
                                        const std::function<void()>& cancel,
                                        const std::function<void()>& press) {
  std::chrono::steady_clock::time_point cancelledAt;
  std::function<void()> cancelWhenReady = [&] {
    if (!ready()) {
      wxTheApp->CallAfter(cancelWhenReady);
      return;
    }
    cancelledAt = std::chrono::steady_clock::now();
    cancel();
  };
  wxTheApp->CallAfter(cancelWhenReady);
  press();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelledAt).count();
}

// A seam for a worker's run: notes in `paused` that the run got there, then holds it until it is
// cancelled (at most about 20 seconds, should no cancel come).
inline std::function<void()> HoldUntilCancelled(std::atomic<bool>& paused) {
  return [&paused] {
    paused = true;
    for (int ms = 0; ms < 20000 && vqThread::SleepMilliseconds(1) == 0; ++ms) {
    }
  };
}
