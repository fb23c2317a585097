#include "support/threads/condition.h"

#include "support/threads/thread_control.h"

const char* ConditionErrorText(int32_t code) {
  switch (code) {
    case kConditionNoError: return "Condition exception: No exception reported";
    case kConditionDestroyAttributesError:
      return "Condition exception: Error destroying attributes";
    case kConditionInitAttributesError: return "Condition exception: Error initialising attributes";
    case kConditionDestroyError: return "Condition exception: Error destroying the condition";
    case kConditionExternalMutexError: return "Condition exception: Error on the caller's mutex";
    case kConditionInitError: return "Condition exception: Error initialising the condition";
    case kConditionInnerMutexError: return "Condition exception: Error on the inner mutex";
    case kConditionSignalError: return "Condition exception: Error signalling";
    case kConditionWaitError: return "Condition exception: Error waiting";
    default: return "Condition exception: Invalid exception code";
  }
}

vqCondition::vqCondition(int32_t mode) : mode_(mode) {
  if (!inner_.Ok() || !wake_.Ok()) lastError_.store(kConditionInitError);
}

vqCondition::~vqCondition() = default;

int32_t vqCondition::Fail(int32_t code) {
  lastError_.store(code, std::memory_order_relaxed);
  return code;
}

vqCondition::Waiter* vqCondition::PopLocked() {
  Waiter* w = head_;
  if (w == nullptr) return nullptr;
  head_ = w->next;
  if (head_ == nullptr) tail_ = nullptr;
  w->next = nullptr;
  --waiters_;
  return w;
}

void vqCondition::RemoveLocked(Waiter* w) {
  Waiter* prev = nullptr;
  for (Waiter* p = head_; p != nullptr; prev = p, p = p->next) {
    if (p != w) continue;
    if (prev == nullptr) {
      head_ = p->next;
    } else {
      prev->next = p->next;
    }
    if (tail_ == p) tail_ = prev;
    p->next = nullptr;
    --waiters_;
    return;
  }
}

int32_t vqCondition::Wait(vqMutex& mutex) {
  if (!inner_.Ok() || !wake_.Ok()) return Fail(kConditionInitError);
  if (!mutex.HeldByCurrentThread()) return Fail(kConditionExternalMutexError);
  vqThreadControl* c = CurrentThreadControl();
  if (CancelRequested(c)) {
    mutex.ReleaseAll();
    return Fail(kConditionWaitError);
  }

  Waiter self;
  {
    NativeLockGuard g(inner_);
    if (tail_ != nullptr) {
      tail_->next = &self;
    } else {
      head_ = &self;
    }
    tail_ = &self;
    ++waiters_;
  }
  const int32_t depth = mutex.ReleaseAll();

  bool signalled;
  {
    CancelWakeRegistration wake(c, &inner_, &wake_);
    NativeLockGuard g(inner_);
    while (!self.signalled && !CancelRequested(c)) wake_.Wait(inner_);
    signalled = self.signalled;
    if (!signalled) {
      RemoveLocked(&self);
    } else if (CancelRequested(c)) {
      // Signalled and cancelled at once: this thread will not act on the signal, so it goes to
      // the next waiter instead of being lost.
      if (Waiter* next = PopLocked()) {
        next->signalled = true;
        wake_.Broadcast();
      }
      signalled = false;
    }
  }
  if (!signalled) return Fail(kConditionWaitError);
  if (mutex.Reacquire(depth) != kMutexNoError) {
    // Reacquire fails only when this worker was cancelled after it took the signal. It returns
    // without the mutex, as any cancelled wait does, and the signal goes to the next waiter.
    (void)Signal();  // this condition initialised: it had a waiter
    return Fail(kConditionWaitError);
  }
  return kConditionNoError;
}

int32_t vqCondition::Signal() {
  if (!inner_.Ok() || !wake_.Ok()) return Fail(kConditionInitError);
  NativeLockGuard g(inner_);
  if (Waiter* w = PopLocked()) {
    w->signalled = true;
    // Every waiter sleeps on the same system condition; the others find their own entry
    // unsignalled and sleep again.
    wake_.Broadcast();
  }
  return kConditionNoError;
}

int32_t vqCondition::WaiterCount() const {
  if (!inner_.Ok()) return 0;
  NativeLockGuard g(inner_);
  return waiters_;
}
