#include "support/threads/thread_control.h"

#include <new>

#include "support/platform/monotonic_clock.h"
#include "support/platform/wake_event.h"

namespace {

thread_local vqThreadControl* tCurrent = nullptr;
thread_local uint64_t tThreadId = 0;
std::atomic<uint64_t> gNextThreadId{1};

}  // namespace

vqThreadControl::~vqThreadControl() { CloseWakeEvent(wakeFd); }

vqThreadControl* NewThreadControl(vqThread* body) {
  vqThreadControl* c = new (std::nothrow) vqThreadControl(body);
  if (c != nullptr && (!c->lock.Ok() || !c->changed.Ok())) {
    delete c;
    return nullptr;
  }
  return c;
}

void RetainThreadControl(vqThreadControl* c) { c->refs.fetch_add(1, std::memory_order_relaxed); }

void ReleaseThreadControl(vqThreadControl* c) {
  if (c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete c;
}

vqThreadControl* CurrentThreadControl() { return tCurrent; }

void SetCurrentThreadControl(vqThreadControl* c) { tCurrent = c; }

uint64_t CurrentThreadId() {
  if (tThreadId == 0) tThreadId = gNextThreadId.fetch_add(1, std::memory_order_relaxed);
  return tThreadId;
}

void WakeForCancel(vqThreadControl* c) {
  c->cancelRequested.store(true, std::memory_order_release);
  SignalWakeEvent(c->wakeFd);
  NativeLockGuard g(c->lock);
  if (c->waitMutex != nullptr) {
    // Taking the waiter's mutex orders this broadcast after its last look at the cancel request,
    // so the wake-up cannot fall between its check and its sleep.
    NativeLockGuard inner(*c->waitMutex);
    c->waitCond->Broadcast();
  }
}

bool WaitForThreadEnd(vqThreadControl* c, int64_t timeoutMs) {
  NativeLockGuard g(c->lock);
  if (timeoutMs < 0) {
    while (!c->ended) c->changed.Wait(c->lock);
    return true;
  }
  const int64_t deadline = MonotonicClockMs() + timeoutMs;
  while (!c->ended) {
    if (!c->changed.WaitUntil(c->lock, deadline)) return c->ended;
  }
  return true;
}

bool SettleThreadHandle(vqThreadControl* c) {
  NativeThread handle;
  bool join;
  {
    NativeLockGuard g(c->lock);
    if (!c->started || c->handleSettled) return true;
    c->handleSettled = true;
    handle = c->handle;
    join = c->ended && CurrentThreadControl() != c;
  }
  // An ended thread only has to return from its start routine: the join is immediate. A thread
  // still running (or the caller itself) frees its resources on its own once detached.
  return join ? JoinNativeThread(&handle) : DetachNativeThread(&handle);
}

CancelWakeRegistration::CancelWakeRegistration(vqThreadControl* c, NativeMutex* mutex,
                                               NativeCondition* cond)
    : c_(c) {
  if (c_ == nullptr) return;
  NativeLockGuard g(c_->lock);
  c_->waitMutex = mutex;
  c_->waitCond = cond;
}

CancelWakeRegistration::~CancelWakeRegistration() {
  if (c_ == nullptr) return;
  NativeLockGuard g(c_->lock);
  c_->waitMutex = nullptr;
  c_->waitCond = nullptr;
}
