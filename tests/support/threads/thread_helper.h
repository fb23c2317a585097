// Shared pieces of the thread tests: a body whose Run is a lambda and which records its hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "support/threads/thread.h"
#include "tests/common/wait_until.h"

// The hooks run on different threads, OnFinish on the worker and OnCancel on the thread that calls
// Cancel, while a test may be polling, so the recorded fields are atomic.
class ScriptedThread : public vqThread {
 public:
  explicit ScriptedThread(std::function<int(vqThreadRecord*)> body) : body_(std::move(body)) {}

  std::atomic<int> finishCount{0};
  std::atomic<int> cancelCount{0};
  std::atomic<std::thread::id> finishThread{};
  std::atomic<std::thread::id> cancelThread{};
  std::atomic<int32_t> stateInFinish{-1};
  std::atomic<int32_t> exitValueInFinish{-1};
  std::atomic<bool> finishGotRecord{false};

 protected:
  int Run(vqThreadRecord* record) override { return body_(record); }
  void OnFinish(vqThreadRecord* record) override {
    // The record is null when it was deleted during the run. The -1 starting values then stay.
    if (record != nullptr) {
      finishGotRecord = true;
      stateInFinish = record->State();
      exitValueInFinish = record->ExitValue();
    }
    finishThread = std::this_thread::get_id();
    // Counted last, so a test that sees the new count can also rely on the values stored above.
    ++finishCount;
  }
  void OnCancel(vqThreadRecord*) override {
    cancelThread = std::this_thread::get_id();
    ++cancelCount;
  }

 private:
  std::function<int(vqThreadRecord*)> body_;
};
