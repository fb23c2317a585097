/*
 * Answers a running thread's cancellation questions from its control block, if it has one.
 */
#include "support/threads/cancellation.h"

#include "support/threads/thread_control.h"

int CurrentThreadWakeFd() {
  vqThreadControl* c = CurrentThreadControl();
  return c != nullptr ? c->wakeFd : -1;
}

bool CurrentThreadCancelRequested() { return CancelRequested(CurrentThreadControl()); }
