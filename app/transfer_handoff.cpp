#include "app/transfer_handoff.h"

bool TransferHandoff::Arm() {
  if (mutex_.Lock() != 0) return false;
  armed_ = true;
  answer_ = TransferAnswer::kPending;
  (void)mutex_.Unlock();  // held here: it cannot fail
  return true;
}

bool TransferHandoff::Deliver(TransferAnswer answer) {
  if (mutex_.Lock() != 0) return false;
  const bool waiting = armed_ && answer_ == TransferAnswer::kPending;
  if (waiting) {
    answer_ = answer;
    waitState_ = answer == TransferAnswer::kAccepted ? 1 : 0;
    (void)condition_.Signal();
  }
  (void)mutex_.Unlock();  // held here: it cannot fail
  return waiting;
}

TransferAnswer TransferHandoff::Wait() {
  if (mutex_.Lock() != 0) return TransferAnswer::kCancelled;
  if (!armed_) {
    (void)mutex_.Unlock();  // held here: it cannot fail
    return TransferAnswer::kRefused;
  }
  while (answer_ == TransferAnswer::kPending) {
    // A cancelled wait comes back without the mutex.
    if (condition_.Wait(mutex_) != 0) return TransferAnswer::kCancelled;
  }
  const TransferAnswer answer = answer_;
  armed_ = false;
  (void)mutex_.Unlock();  // held here: it cannot fail
  return answer;
}

void TransferHandoff::Disarm() {
  if (mutex_.Lock() != 0) return;
  armed_ = false;
  (void)mutex_.Unlock();  // held here: it cannot fail
}

bool TransferHandoff::Pending() {
  if (mutex_.Lock() != 0) return false;
  const bool pending = armed_ && answer_ == TransferAnswer::kPending;
  (void)mutex_.Unlock();  // held here: it cannot fail
  return pending;
}
