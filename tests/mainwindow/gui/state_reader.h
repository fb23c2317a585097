// StateReader: a run that works on the program's state until it is cancelled, and notes whether
// that state still existed when it ended. The close tests start one into a session slot.
#pragma once

#include <atomic>

#include "app/app_globals.h"
#include "support/threads/thread.h"

class StateReader : public vqThread {
 public:
  std::atomic<bool> entered{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> stateAliveAtEnd{false};

 protected:
  int Run(vqThreadRecord*) override {
    entered = true;
    while (vqThread::SleepMilliseconds(3600 * 1000) == 0) {
    }
    stateAliveAtEnd = gAppGlobals != nullptr && gAppGlobals->hosting.load() >= 0;
    ended = true;
    return 0;
  }
};
