// MemoryReturnWorker: gives the heap's free pages back to the system (ReturnFreedMemoryToSystem)
// on a worker thread, after View > Clear freed a full pane: the walk of the whole heap takes a
// tenth of a second and more, too long for the GUI thread.
//
// Invariants:
// 1. At most one walk at a time: Start does nothing while one is under way (a second Clear
//    meanwhile freed little).
// 2. The worker touches nothing of the program but the heap, and outlives no owner: the
//    destructor waits for a walk under way.
//
// Thread safety: GUI thread (the owner's) only.
#pragma once

#include <memory>

class vqThread;
class vqThreadRecord;

class MemoryReturnWorker {
 public:
  MemoryReturnWorker();
  ~MemoryReturnWorker();
  MemoryReturnWorker(const MemoryReturnWorker&) = delete;
  MemoryReturnWorker& operator=(const MemoryReturnWorker&) = delete;

  // Starts a walk, unless one is under way. A worker that cannot start leaves the freed memory
  // to be reused by the program.
  void Start();
  // True while a walk is under way.
  bool Busy() const;

 private:
  // Waits for the last run to end and drops it.
  void Reap();

  std::unique_ptr<vqThread> body_;
  vqThreadRecord* record_ = nullptr;
};
