#include "dialogs/worker_wait.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/window_services.h"
#include "sessions/control/session_objects.h"
#include "support/threads/thread.h"

const WaitTexts kConnectWaitTexts = {
    "Stopping connect thread",
    "Stopping client connect thread",
    "The client connect thread was stopped",
    "Could not cancel the client connect thread",
    "Could not join the client connect thread",
    "The chat client was not connected",
    "The client connect request was canceled",
    "The chat client was not connected",
    true,
};

const WaitTexts kChatRoomWaitTexts = {
    "Stopping connect thread",
    "Stopping client connect thread",
    "The client connect thread was stopped",
    "Could not cancel the client connect thread",
    "Could not join the client connect thread",
    "The chatroom client was not connected",
    "The client connect request was canceled",
    "The chatroom client was not connected",
    true,
};

const WaitTexts kInvitationWaitTexts = {
    "Stopping send mail thread",
    "Stopping send mail thread",
    "The send mail thread was stopped",
    "Could not cancel the send mail thread",
    "Could not join the send mail thread",
    "The email invitation was not sent",
    "The current request was canceled",
    "The email invitation was not sent",
    false,
};

int WaitRange(int seconds) {
  const int64_t range = static_cast<int64_t>(seconds) * kWaitStepsPerSecond;
  if (range <= 0) return 0;
  if (range > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(range);
}

WorkerWait::WorkerWait(AppGlobals& app, const WaitTexts& texts, WaitHooks hooks,
                       std::function<bool()> handedOver)
    : app_(app), texts_(texts), hooks_(std::move(hooks)), handedOver_(std::move(handedOver)) {}

WaitResult WorkerWait::Run(vqThreadRecord*& slot, int range) {
  const int64_t start = hooks_.clockMs();
  bool empty = false;
  while (HeldState(slot, &empty) != kThreadExited) {
    hooks_.yield();
    // The counter follows the time, so the sweep's length does not depend on the pass rate.
    int counter = 0;
    if (range > 0) {
      const int64_t elapsed = hooks_.clockMs() - start;
      const int64_t steps = elapsed > 0 ? elapsed * kWaitStepsPerSecond / 1000 : 0;
      counter = static_cast<int>(steps % range);
    }
    hooks_.setGauge(counter);
    if (hooks_.cancelRequests() > 0) return Cancel(slot);
    hooks_.sleep(kWaitPassMs);
  }
  hooks_.setGauge(0);
  if (empty) return Cancel(slot);  // a stop elsewhere took the run

  // What the worker posted before it ended comes before the caller's outcome.
  hooks_.yield();
  vqThreadRecord* record = TakeRecord(slot);
  WaitResult result;
  if (record == nullptr) return result;  // taken during the yield: as a cancel
  result.end = WaitEnd::kFinished;
  result.exitValue = record->ExitValue();
  DropEndedRecord(record);
  return result;
}

WaitResult WorkerWait::Cancel(vqThreadRecord*& slot) {
  WaitResult result;
  vqThreadRecord* record = TakeRecord(slot);
  // A run that has already done its work is not undone by a late Cancel.
  if (record != nullptr && record->State() == kThreadExited && record->ExitValue() >= 0) {
    hooks_.setGauge(0);
    result.end = WaitEnd::kFinished;
    result.exitValue = record->ExitValue();
    DropEndedRecord(record);
    return result;
  }
  if (record != nullptr && HandedOver()) return FinishHandedOver(record);

  hooks_.appendText(texts_.stopping);
  Report(app_, kGuiLock, texts_.stoppingReport);
  hooks_.setGauge(0);

  if (record != nullptr) {
    vqThread* body = record->Body();
    bool ended = true;
    // An ended run is neither cancelled nor joined.
    if (record->State() != kThreadExited) {
      (void)body->Cancel(record);  // what it did shows in the state below
      const vqThreadState state = record->State();
      if (state == kThreadExited) {
        // It finished while the cancel came (Cancel waited for its end).
        if (record->ExitValue() >= 0) {
          result.end = WaitEnd::kFinished;
          result.exitValue = record->ExitValue();
          DropEndedRecord(record);
          return result;
        }
      } else if (HandedOver()) {
        // It handed its work over while the cancel came: the cancel stopped only its last steps.
        return FinishHandedOver(record);
      } else {
        Report(app_, kGuiLock, state == kThreadCanceled ? texts_.stopped : texts_.couldNotCancel);
        // Only a cancelled (or never started) run can be joined without waiting for the worker
        // to end by itself.
        const bool joinable = state == kThreadCanceled || state == kThreadNew;
        ended = joinable && body->Join(record) == 0;
        if (!ended) Report(app_, kGuiLock, texts_.couldNotJoin);
      }
    }
    if (ended) {
      DropEndedRecord(record);
    } else {
      StrandRecord(record);
    }
  }

  hooks_.appendText(kRequestCanceledText);
  hooks_.appendText(texts_.notDone);
  Report(app_, kGuiLock, texts_.cancelReportFirst, texts_.cancelReportSecond);
  if (texts_.lightRedOnCancel) {
    if (WindowServices* windows = app_.Windows()) windows->SetConnectionIndicator(0, kGuiLock);
  }
  result.end = WaitEnd::kCancelled;
  result.exitValue = -1;
  return result;
}

WaitResult WorkerWait::FinishHandedOver(vqThreadRecord* record) {
  hooks_.setGauge(0);
  vqThread* body = record->Body();
  if (record->State() != kThreadExited) (void)body->Cancel(record);
  const vqThreadState state = record->State();
  WaitResult result;
  result.end = WaitEnd::kFinished;
  result.exitValue = state == kThreadExited ? record->ExitValue() : 0;
  const bool ended = state == kThreadExited ||
                     ((state == kThreadCanceled || state == kThreadNew) && body->Join(record) == 0);
  if (ended) {
    DropEndedRecord(record);
  } else {
    StrandRecord(record);
  }
  return result;
}

vqThreadState WorkerWait::HeldState(vqThreadRecord*& slot, bool* empty) {
  std::lock_guard<std::mutex> hold(app_.sessions->recordLock);
  *empty = slot == nullptr;
  return slot == nullptr ? kThreadExited : slot->State();
}

vqThreadRecord* WorkerWait::TakeRecord(vqThreadRecord*& slot) {
  std::lock_guard<std::mutex> hold(app_.sessions->recordLock);
  vqThreadRecord* record = slot;
  slot = nullptr;
  return record;
}

void WorkerWait::DropEndedRecord(vqThreadRecord* record) {
  // Destroy keeps a record whose thread the system would not reap; it is no use to anyone then.
  if (record->Body()->Destroy(record, 1) != 0) delete record;
}

void WorkerWait::StrandRecord(vqThreadRecord* record) {
  std::lock_guard<std::mutex> hold(app_.sessions->recordLock);
  app_.sessions->strandedRuns.push_back(record);
}
