#include "support/threads/thread.h"

#include <new>

#include "support/platform/native_thread.h"
#include "support/platform/wake_event.h"
#include "support/threads/thread_control.h"

vqThread::vqThread() = default;

vqThread::~vqThread() = default;

void vqThread::OnFinish(vqThreadRecord*) {}

void vqThread::OnCancel(vqThreadRecord*) {}

vqThreadRecord* vqThread::NewRecord(int32_t userValue, int32_t type, uint32_t stackSize) {
  vqThreadControl* c = NewThreadControl(this);
  if (c == nullptr) return nullptr;
  vqThreadRecord* record = new (std::nothrow) vqThreadRecord(this, c, userValue, type, stackSize);
  if (record == nullptr) ReleaseThreadControl(c);
  return record;
}

vqThreadRecord* vqThread::Create(int32_t type, uint32_t stackSize) {
  vqThreadRecord* record = NewRecord(0, type, stackSize);
  // A run that did not start says so in the record's last error, which callers check.
  if (record != nullptr) (void)Start(record);
  return record;
}

int vqThread::Start(vqThreadRecord* record) {
  if (record == nullptr) return 1;
  vqThreadControl* c = record->control_;
  if (record->body_ != this ||
      (record->type_ != kThreadJoinable && record->type_ != kThreadDetached)) {
    record->SetError(kThreadCannotExecute);
    return 1;
  }
  {
    NativeLockGuard g(c->lock);
    if (c->started) {
      record->SetError(kThreadAlreadyRunning);
      return 1;
    }
  }
  bool idle = false;
  if (!running_.compare_exchange_strong(idle, true)) {
    record->SetError(kThreadAlreadyRunning);
    return 1;
  }
  if (c->wakeFd < 0) c->wakeFd = OpenWakeEvent();
  if (c->wakeFd < 0) {
    running_.store(false);
    record->SetError(kThreadCreateError);
    return 1;
  }
  const bool detached = record->type_ == kThreadDetached;
  RetainThreadControl(c);  // the thread's own share, dropped as its last step
  NativeThread handle;
  NativeThreadStart started =
      StartNativeThread(&vqThread::ThreadMain, c, record->stackSize_, detached, &handle);
  if (started != NativeThreadStart::kStarted) {
    ReleaseThreadControl(c);
    running_.store(false);
    record->SetError(started == NativeThreadStart::kBadStackSize ? kThreadStackSizeError
                                                                 : kThreadCreateError);
    return 1;
  }
  NativeLockGuard g(c->lock);
  c->handle = handle;
  c->started = true;
  c->handleSettled = detached;
  return 0;
}

void vqThread::ThreadMain(void* raw) {
  vqThreadControl* c = static_cast<vqThreadControl*>(raw);
  SetCurrentThreadControl(c);
  vqThread* body = c->body;
  ThreadPhase expected = ThreadPhase::kNew;
  if (c->phase.compare_exchange_strong(expected, ThreadPhase::kRunning)) {
    vqThreadRecord* record;
    {
      NativeLockGuard g(c->lock);
      record = c->record;
    }
    const int result = body->Run(record);
    expected = ThreadPhase::kRunning;
    if (c->phase.compare_exchange_strong(expected, ThreadPhase::kFinishing)) {
      c->exitValue.store(result, std::memory_order_release);
      {
        NativeLockGuard g(c->lock);
        record = c->record;
        c->inFinish = record != nullptr;
      }
      body->OnFinish(record);
      {
        NativeLockGuard g(c->lock);
        c->inFinish = false;
        c->changed.Broadcast();
      }
      ReleaseAllMutexesHeldBy(c);
      body->running_.store(false);
      c->phase.store(ThreadPhase::kExited, std::memory_order_release);
    } else {
      // Cancelled while Run ran: unwind without further visible steps, but free the locks.
      ReleaseAllMutexesHeldBy(c);
      body->running_.store(false);
    }
  } else {
    body->running_.store(false);  // cancelled before Run began
  }
  {
    NativeLockGuard g(c->lock);
    c->ended = true;
    c->changed.Broadcast();
  }
  SetCurrentThreadControl(nullptr);
  ReleaseThreadControl(c);
}

int vqThread::Join(vqThreadRecord* record) {
  if (record == nullptr || record->type_ != kThreadJoinable) return 1;
  vqThreadControl* c = record->control_;
  if (CurrentThreadControl() == c) return -1;
  {
    NativeLockGuard g(c->lock);
    if (!c->started) return 0;
  }
  if (c->phase.load() == ThreadPhase::kCanceled) {
    if (!WaitForThreadEnd(c, kCancelWaitMs)) {
      // Still unwinding after the bound: let it end by itself, and tell the caller, who must not
      // delete the record or the body while the run may still use them. A detach the system
      // refuses is tried again by the next Join or Destroy.
      (void)SettleThreadHandle(c);
      record->SetError(kThreadCancelError);
      return 1;
    }
  } else {
    (void)WaitForThreadEnd(c, -1);  // without a bound it returns once the run has ended
  }
  return SettleThreadHandle(c) ? 0 : -1;
}

int vqThread::Cancel(vqThreadRecord* record) {
  if (record == nullptr || record->type_ != kThreadJoinable) return 1;
  vqThreadControl* c = record->control_;
  bool started;
  {
    NativeLockGuard g(c->lock);
    started = c->started;
  }
  if (!started || CurrentThreadControl() == c) {
    record->SetError(kThreadCancelError);
    return 1;
  }
  ThreadPhase phase = c->phase.load();
  for (;;) {
    if (phase == ThreadPhase::kCanceled) {
      // Cancelled before: OnCancel has run once already.
      if (WaitForThreadEnd(c, kCancelWaitMs)) return 0;
      record->SetError(kThreadCancelError);
      return 1;
    }
    if (phase == ThreadPhase::kFinishing || phase == ThreadPhase::kExited) {
      // The run has already ended: its OnFinish ran (or is running; wait for it, so that the
      // caller may drop everything the body used once Cancel returns). The caller is told 1
      // either way.
      (void)WaitForThreadEnd(c, kCancelWaitMs);
      record->SetError(kThreadCancelError);
      return 1;
    }
    if (c->phase.compare_exchange_weak(phase, ThreadPhase::kCanceled)) break;
  }
  WakeForCancel(c);
  const bool ended = WaitForThreadEnd(c, kCancelWaitMs);
  // A join the system refuses is tried again by the next Join or Destroy, which report it.
  if (ended) (void)SettleThreadHandle(c);
  record->body_->OnCancel(record);
  if (!ended) {
    record->SetError(kThreadCancelError);
    return 1;
  }
  return 0;
}

int vqThread::Destroy(vqThreadRecord* record, int cancel) {
  if (record == nullptr) return 1;
  if (cancel != 0 && record->type_ == kThreadJoinable) {
    // A run that was started but has not entered Run yet still reads NEW: it is cancelled too,
    // or it would go on without its record.
    const vqThreadState state = record->State();
    if (state != kThreadExited && state != kThreadCanceled && state != kThreadInvalid) {
      if (CurrentThreadControl() == record->control_) {
        record->SetError(kThreadCancelError);
        return 1;
      }
      // A run that the cancel could not stop in time is still inside Run with this record: the
      // record stays (kThreadCancelError is set) rather than going while the run may use it.
      if (Cancel(record) != 0 && record->State() == kThreadCanceled) return 1;
    }
  }
  if (!SettleThreadHandle(record->control_)) {
    record->SetError(kThreadCloseError);
    return 1;
  }
  delete record;
  return 0;
}

int vqThread::Sleep(uint32_t seconds) {
  return SleepMilliseconds(static_cast<int64_t>(seconds) * 1000);
}

int vqThread::SleepMilliseconds(int64_t milliseconds) {
  vqThreadControl* c = CurrentThreadControl();
  if (CancelRequested(c)) return 1;
  if (milliseconds <= 0) return 0;
  if (c == nullptr) {
    WaitForWakeEvent(-1, milliseconds);
    return 0;
  }
  return WaitForWakeEvent(c->wakeFd, milliseconds) ? 1 : 0;
}

vqThreadRecord* StartJoinableRun(vqThread& thread) {
  vqThreadRecord* record = thread.Create(kThreadJoinable, 0);
  if (record != nullptr && record->LastError() != kThreadNoError) {
    delete record;
    return nullptr;
  }
  return record;
}

void DropEndedRun(vqThreadRecord* record) {
  if (record != nullptr && record->Body()->Destroy(record, 0) != 0) delete record;
}
