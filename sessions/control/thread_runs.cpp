#include "sessions/control/thread_runs.h"

#include "sessions/control/session_objects.h"

int32_t StartThreadRun(SessionObjects& objects, vqThread& thread, vqThreadRecord*& slot) {
  vqThreadRecord* ended = nullptr;
  {
    std::lock_guard<std::mutex> hold(objects.recordLock);
    if (slot != nullptr) {
      if (slot->State() != kThreadExited) return kThreadAlreadyRunning;
      ended = slot;
      slot = nullptr;
    }
  }
  if (ended != nullptr) DropEndedRun(ended);  // reaping may wait a moment: outside the lock

  std::lock_guard<std::mutex> hold(objects.recordLock);
  if (slot != nullptr) return kThreadAlreadyRunning;  // another start got there first
  // Made under the lock so that the slot and the run appear together; Create does not wait for
  // the new thread, which may itself take the lock once it runs.
  vqThreadRecord* record = thread.Create(kThreadJoinable, 0);
  if (record == nullptr) return kThreadCreateError;
  const int32_t error = record->LastError();
  if (error != kThreadNoError) {
    delete record;
    return error;
  }
  slot = record;
  return kThreadNoError;
}

ThreadStopResult StopThreadRun(SessionObjects& objects, vqThread& thread, vqThreadRecord*& slot,
                               int force) {
  (void)thread;  // the record knows its thread object (see the header)
  vqThreadRecord* record;
  {
    std::lock_guard<std::mutex> hold(objects.recordLock);
    record = slot;
    slot = nullptr;
  }
  ThreadStopResult result;
  if (record == nullptr) return result;

  vqThread* body = record->Body();
  if (record->State() == kThreadExited) {
    DropEndedRun(record);
    result.outcome = ThreadStopOutcome::kEnded;
    return result;
  }
  (void)body->Cancel(record);  // the run's state below tells what the cancel did
  switch (record->State()) {
    case kThreadCanceled:
      if (body->Join(record) == 0) {
        DropEndedRun(record);
        result.outcome = ThreadStopOutcome::kStopped;
        return result;
      }
      result.outcome = ThreadStopOutcome::kWaitFailed;
      break;
    case kThreadExited:  // it ended while the cancel came: Cancel waited for its OnFinish
      DropEndedRun(record);
      result.outcome = ThreadStopOutcome::kEnded;
      return result;
    default:
      result.outcome = ThreadStopOutcome::kCancelFailed;
      break;
  }

  std::lock_guard<std::mutex> hold(objects.recordLock);
  // Nothing can have filled the slot meanwhile: a start is refused while this run has not ended.
  if (force == 0 && slot == nullptr) {
    slot = record;
  } else {
    objects.strandedRuns.push_back(record);
    result.forced = true;
  }
  return result;
}

bool HasThreadRun(SessionObjects& objects, vqThreadRecord* const& slot) {
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return slot != nullptr;
}
