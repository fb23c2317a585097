// Starting and stopping the runs of the session threads.
//
// Each thread object of SessionObjects has a slot: a vqThreadRecord pointer, null while no run
// is held. SessionObjects::recordLock guards the slots and nothing else; it is held only to look
// at or move a pointer, never across a cancel, a join or any wait, so a stop on one thread and a
// start or stop on another never deadlock, and a record is deleted exactly once.
//
// Thread safety: any thread may call these on any slot, except that a run cannot stop itself
// (its own stop finds it uncancellable).
#pragma once

#include <cstdint>

#include "support/threads/thread.h"

class SessionObjects;

// Starts a joinable run of `thread` into `slot`. A slot holding a run that has ended (EXITED)
// has that record dropped first. Returns kThreadNoError with the new record in the slot, or a
// vqThreadError with the slot unchanged: kThreadAlreadyRunning while the slot holds a run that has
// not ended (or the thread object still runs an earlier run), kThreadCreateError when no record or
// thread could be made, or the code of the failed start (whose record is deleted).
int32_t StartThreadRun(SessionObjects& objects, vqThread& thread, vqThreadRecord*& slot);

enum class ThreadStopOutcome : int {
  kNoRun,         // the slot held no record (nothing to stop, or another stop took it)
  kEnded,         // the run had already ended: its record was dropped without a cancel
  kStopped,       // the run was cancelled, has ended, and its record was dropped
  kWaitFailed,    // cancelled, but still unwinding after the thread layer's cancel bound
  kCancelFailed,  // could not be cancelled (the caller is the run itself)
};

struct ThreadStopResult {
  ThreadStopOutcome outcome = ThreadStopOutcome::kNoRun;
  // With kWaitFailed or kCancelFailed: false, the record went back into its slot (the run is
  // still there for a later stop); true (force), the slot is empty and the record waits in
  // SessionObjects until the run ends, to be dropped with SessionObjects.
  bool forced = false;

  // True when the slot no longer holds the run.
  bool SlotFreed() const {
    return forced || outcome == ThreadStopOutcome::kNoRun || outcome == ThreadStopOutcome::kEnded ||
           outcome == ThreadStopOutcome::kStopped;
  }
};

// Stops the run held in `slot` of `thread`: takes the record out under the lock (a concurrent stop
// finds the slot empty), then outside the lock cancels the run unless it has ended (its OnCancel
// runs here, on the calling thread, after the run unwound), waits for it and drops the record. A
// run that does not stop goes back into the slot, or with `force` is kept in SessionObjects until
// it ends. The run is cancelled through its record's thread object: `thread` in the program; a
// test may have started an object of a derived class into the slot.
ThreadStopResult StopThreadRun(SessionObjects& objects, vqThread& thread, vqThreadRecord*& slot,
                               int force);

// True while `slot` holds a record (a run that is going or has ended and was not yet dropped).
bool HasThreadRun(SessionObjects& objects, vqThreadRecord* const& slot);
