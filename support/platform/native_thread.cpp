/*
 * Starts a pthread by passing the entry function and its argument through a small heap block,
 * which the new thread frees. The pthread_t travels as raw bytes in the handle's `id`. Join and
 * detach copy it out and clear the handle before they act, so a second call on the same handle
 * returns false.
 */
#include "support/platform/native_thread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <new>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "pthread_t does not fit the handle");

namespace {

struct StartBlock {
  void (*entry)(void*);
  void* arg;
};

// Owns the block from the moment the thread exists. It is copied and freed before `entry` runs, so
// nothing is left behind even if `entry` ends the thread itself.
void* Trampoline(void* raw) {
  StartBlock block = *static_cast<StartBlock*>(raw);
  delete static_cast<StartBlock*>(raw);
  block.entry(block.arg);
  return nullptr;
}

pthread_t ToPthread(const NativeThread& t) {
  pthread_t p;
  std::memcpy(&p, &t.id, sizeof p);
  return p;
}

// The smallest stack we give a thread. The system's own minimum (16 KiB) is too small for the C
// library's name lookups and for the sanitizer runtimes, and a thread that overflows its stack
// takes the whole program down.
constexpr size_t kStackFloor = 64 * 1024;

// Raises the size to both minimums first, then up to a whole page: with 4096-byte pages, 100000
// becomes 102400.
size_t RoundStackSize(size_t size) {
  if (size < kStackFloor) size = kStackFloor;
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) {
    size_t p = static_cast<size_t>(page);
    size = (size + p - 1) / p * p;
  }
  return size;
}

}  // namespace

NativeThreadStart StartNativeThread(void (*entry)(void*), void* arg, size_t stackSize,
                                    bool detached, NativeThread* out) {
  *out = NativeThread{};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return NativeThreadStart::kFailed;
  NativeThreadStart result = NativeThreadStart::kFailed;
  StartBlock* block = nullptr;
  pthread_t thread;
  if (stackSize != 0 && pthread_attr_setstacksize(&attr, RoundStackSize(stackSize)) != 0) {
    result = NativeThreadStart::kBadStackSize;
  } else if (pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED
                                                         : PTHREAD_CREATE_JOINABLE) != 0) {
    result = NativeThreadStart::kFailed;
  } else if ((block = new (std::nothrow) StartBlock{entry, arg}) == nullptr) {
    result = NativeThreadStart::kFailed;
  } else if (pthread_create(&thread, &attr, Trampoline, block) != 0) {
    // No thread was made, so Trampoline will not free the block.
    delete block;
    result = NativeThreadStart::kFailed;
  } else {
    // A detached thread may end, and its id be reused, at any time, so no handle is given out.
    if (!detached) {
      std::memcpy(&out->id, &thread, sizeof thread);
      out->valid = true;
    }
    result = NativeThreadStart::kStarted;
  }
  pthread_attr_destroy(&attr);
  return result;
}

bool JoinNativeThread(NativeThread* thread) {
  if (!thread->valid) return false;
  pthread_t p = ToPthread(*thread);
  *thread = NativeThread{};
  // A thread waiting for its own end would never wake.
  if (pthread_equal(p, pthread_self())) return false;
  return pthread_join(p, nullptr) == 0;
}

bool DetachNativeThread(NativeThread* thread) {
  if (!thread->valid) return false;
  pthread_t p = ToPthread(*thread);
  *thread = NativeThread{};
  return pthread_detach(p) == 0;
}
