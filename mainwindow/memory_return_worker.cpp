/*
 * Keeps one joinable run at a time: record_ is null before the first Start and after Reap, and an
 * ended run stays there, unjoined, until the next Start or the destructor.
 */
#include "mainwindow/memory_return_worker.h"

#include "support/platform/freed_memory.h"
#include "support/threads/thread.h"
#include "support/threads/thread_record.h"

namespace {

class MemoryReturnRun : public vqThread {
 protected:
  int Run(vqThreadRecord*) override {
    ReturnFreedMemoryToSystem();
    return 0;
  }
};

}  // namespace

MemoryReturnWorker::MemoryReturnWorker() : body_(std::make_unique<MemoryReturnRun>()) {}

MemoryReturnWorker::~MemoryReturnWorker() { Reap(); }

void MemoryReturnWorker::Start() {
  if (Busy()) return;
  // Drops the ended run before its record is overwritten below.
  Reap();
  record_ = StartJoinableRun(*body_);
}

bool MemoryReturnWorker::Busy() const {
  return record_ != nullptr && record_->State() != kThreadExited;
}

void MemoryReturnWorker::Reap() {
  if (record_ == nullptr) return;
  // The walk is not a cancellation point: the run ends when the walk is over.
  (void)body_->Join(record_);
  DropEndedRun(record_);
  record_ = nullptr;
}
