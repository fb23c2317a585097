#include "support/threads/thread_record.h"

#include "support/threads/thread_control.h"

vqThreadRecord::vqThreadRecord(vqThread* body, vqThreadControl* control, int32_t userValue,
                               int32_t type, uint32_t stackSize)
    : body_(body),
      control_(control),
      stackSize_(stackSize),
      type_(type),
      userValue_(userValue),
      mutex_(0),
      condition_(0) {
  NativeLockGuard g(control_->lock);
  control_->record = this;
}

vqThreadRecord::~vqThreadRecord() {
  {
    NativeLockGuard g(control_->lock);
    // OnFinish may be using this record right now; it is short by contract, so wait for it.
    // From inside that OnFinish itself there is nothing to wait for.
    while (control_->inFinish && CurrentThreadControl() != control_) {
      control_->changed.Wait(control_->lock);
    }
    control_->record = nullptr;
  }
  (void)SettleThreadHandle(control_);  // a destructor cannot report; the thread ends by itself
  ReleaseThreadControl(control_);
}

vqThreadState vqThreadRecord::State() const {
  switch (control_->phase.load(std::memory_order_acquire)) {
    case ThreadPhase::kNew: return kThreadNew;
    case ThreadPhase::kRunning:
    case ThreadPhase::kFinishing: return kThreadRunning;
    case ThreadPhase::kExited: return kThreadExited;
    case ThreadPhase::kCanceled: return kThreadCanceled;
  }
  return kThreadInvalid;
}

int32_t vqThreadRecord::ExitValue() const {
  return control_->exitValue.load(std::memory_order_acquire);
}
