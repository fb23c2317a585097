// vqThreadRecord: the record of one run of a vqThread body, returned by vqThread::Create.
//
// The state and the exit value live in a control block shared with the running thread, so the
// record may be deleted at any time: deleting it while the thread still runs detaches the thread,
// which then ends on its own (its OnFinish gets a null record). Deleting it after Cancel or Join
// is the usual way to drop it.
//
// Thread safety: State, ExitValue, LastError and ErrorText may be polled from any thread while the
// run goes on. Everything else, and deleting the record, belongs to the owner (the thread that
// called Create).
#pragma once

#include <atomic>
#include <cstdint>

#include "support/threads/condition.h"
#include "support/threads/mutex.h"
#include "support/threads/thread_error.h"

class vqThread;
struct vqThreadControl;

class vqThreadRecord {
 public:
  // Detaches a thread that has not been joined, drops the record's share of the control block,
  // and destroys the owned mutex and condition. When the thread is inside its OnFinish with this
  // record, waits for OnFinish to return first (unless called from that OnFinish). Owner thread.
  ~vqThreadRecord();
  vqThreadRecord(const vqThreadRecord&) = delete;
  vqThreadRecord& operator=(const vqThreadRecord&) = delete;

  // NEW until the thread enters Run; RUNNING while Run and OnFinish execute; EXITED once OnFinish
  // has returned; CANCELED once cancelled. Any thread.
  vqThreadState State() const;
  // Run's result, readable once State() is EXITED (0 before, and for a cancelled run). Any thread.
  int32_t ExitValue() const;
  // The code of the last failure (kThreadNoError when none). Any thread.
  int32_t LastError() const { return lastError_.load(std::memory_order_relaxed); }
  // The text of LastError(). Any thread.
  const char* ErrorText() const { return ThreadErrorText(LastError()); }

  vqThread* Body() const { return body_; }
  int32_t Type() const { return type_; }
  uint32_t StackSize() const { return stackSize_; }
  int32_t UserValue() const { return userValue_; }
  void SetUserValue(int32_t value) { userValue_ = value; }
  // Kept and otherwise ignored (see vqThreadPriority).
  int32_t Priority() const { return priority_; }
  void SetPriority(int32_t priority) { priority_ = priority; }
  int32_t PriorityClass() const { return priorityClass_; }
  void SetPriorityClass(int32_t priorityClass) { priorityClass_ = priorityClass; }
  void* SecurityAttributes() const { return securityAttributes_; }
  void SetSecurityAttributes(void* attributes) { securityAttributes_ = attributes; }

  // A mutex and a condition made and destroyed with the record, free for the body and its owner.
  vqMutex& Mutex() { return mutex_; }
  vqCondition& Condition() { return condition_; }

 private:
  friend class vqThread;
  vqThreadRecord(vqThread* body, vqThreadControl* control, int32_t userValue, int32_t type,
                 uint32_t stackSize);
  void SetError(int32_t code) { lastError_.store(code, std::memory_order_relaxed); }

  vqThread* const body_;
  vqThreadControl* const control_;
  const uint32_t stackSize_;
  int32_t priority_ = kThreadPriorityNormal;
  int32_t priorityClass_ = kThreadClassOther;
  void* securityAttributes_ = nullptr;
  const int32_t type_;
  std::atomic<int32_t> lastError_{kThreadNoError};
  int32_t userValue_;
  [[maybe_unused]] int32_t reserved_[2] = {-1, -1};
  vqMutex mutex_;
  vqCondition condition_;
};
