// TransferHandoff: the answer to a file-transfer request, carried from the receive thread (which
// reads the partner's 'u' or 'n') to the transfer worker that waits for it.
//
// The waiter arms the hand-over before the request goes out (or the receive thread arms it before
// it starts a receiving worker), then waits in a loop on the answer itself: an answer that comes
// before the wait is kept, and a spurious wake-up is never read as one. The receive thread only
// stores the answer under the mutex and signals; it never waits for a waiter. A refusal from a
// stop, a cancel or the end of the chat session is delivered the same way.
//
// The last answer is also kept in the wait-state number given to the constructor (1 accepted,
// 0 refused), as the program has always shown it.
//
// Thread safety: any thread. Wait is a cancellation point: a cancelled worker returns kCancelled
// without holding the mutex.
#pragma once

#include <atomic>

#include "support/threads/condition.h"
#include "support/threads/mutex.h"

enum class TransferAnswer : int {
  kPending,    // armed, no answer yet
  kAccepted,
  kRefused,
  kCancelled,  // the waiting worker was stopped (Wait only)
};

class TransferHandoff {
 public:
  TransferHandoff(vqMutex& mutex, vqCondition& condition, std::atomic<int>& waitState)
      : mutex_(mutex), condition_(condition), waitState_(waitState) {}
  TransferHandoff(const TransferHandoff&) = delete;
  TransferHandoff& operator=(const TransferHandoff&) = delete;

  // Opens a new hand-over: armed, answer pending (an earlier answer is forgotten). Returns false
  // when the mutex could not be taken (the caller is being cancelled).
  bool Arm();
  // Stores `answer` (kAccepted or kRefused) for the armed hand-over and wakes its waiter. Returns
  // true when a hand-over was armed and still pending; false (nothing changes) otherwise.
  bool Deliver(TransferAnswer answer);
  // Waits until the armed hand-over has its answer, then disarms it and returns the answer.
  // kRefused at once when nothing is armed; kCancelled when the calling worker is stopped.
  TransferAnswer Wait();
  // Closes the hand-over without an answer (a request that never went out).
  void Disarm();
  // True while a hand-over is armed and has no answer yet.
  bool Pending();

 private:
  vqMutex& mutex_;
  vqCondition& condition_;
  std::atomic<int>& waitState_;
  bool armed_ = false;  // under mutex_
  TransferAnswer answer_ = TransferAnswer::kRefused;  // under mutex_
};
