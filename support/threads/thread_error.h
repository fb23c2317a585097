// Result codes of the thread operations, their texts, and the record states and types.
#pragma once

#include <cstdint>

// The last error kept in a vqThreadRecord. The operations of vqThread set kThreadCancelError,
// kThreadCloseError, kThreadCreateError, kThreadAlreadyRunning, kThreadCannotExecute and
// kThreadStackSizeError; the other codes are kept for their texts.
enum vqThreadError : int32_t {
  kThreadNoError = 0,
  kThreadInvalidCode = 1,
  kThreadCancelError = 2,
  kThreadCloseError = 3,
  kThreadCreateError = 4,
  kThreadAlreadyRunning = 5,
  kThreadCannotExecute = 6,
  kThreadSchedulingPolicyError = 7,
  kThreadPriorityError = 8,
  kThreadResumeError = 9,
  kThreadSchedulingError = 10,
  kThreadContentionScopeError = 11,
  kThreadStackSizeError = 12,
  kThreadStateError = 13,
  kThreadSuspendError = 14,
};

// The text of a thread error code; a code outside the table gives the text of kThreadInvalidCode.
// Never null; the text is static. Any thread.
const char* ThreadErrorText(int32_t code);

// States of one run, as vqThreadRecord::State reports them. SUSPENDED and WAITING are never set:
// threads are not suspended here; the values are kept because callers name them.
enum vqThreadState : int32_t {
  kThreadInvalid = 0,
  kThreadCanceled = 1,
  kThreadExited = 2,
  kThreadNew = 3,
  kThreadRunning = 4,
  kThreadSuspended = 5,
  kThreadWaiting = 6,
};

// How a run is started: a joinable run is joined, cancelled or destroyed by its owner; a detached
// run cleans up after itself and cannot be joined or cancelled.
enum vqThreadType : int32_t {
  kThreadDetached = 0,
  kThreadJoinable = 1,
};

// Priority numbers and classes kept in a record. Linux gives unprivileged programs no say in
// them, so they are stored and otherwise ignored.
enum vqThreadPriority : int32_t {
  kThreadPriorityInvalid = 0,
  kThreadPriorityLow = 1,
  kThreadPriorityNormal = 2,
  kThreadPriorityHigh = 3,
};
enum vqThreadPriorityClass : int32_t {
  kThreadClassInvalid = 0,
  kThreadClassOther = 1,
  kThreadClassFifo = 2,
  kThreadClassRoundRobin = 3,
};
