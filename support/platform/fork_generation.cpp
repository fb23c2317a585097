#include "support/platform/fork_generation.h"

#include <pthread.h>

#include <atomic>

namespace {

std::atomic<unsigned> gGeneration{0};

void CountChild() { gGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

unsigned ForkGeneration() {
  // Registered on the first reading: a fork before it has nothing to tell apart yet.
  static const bool registered = pthread_atfork(nullptr, nullptr, &CountChild) == 0;
  (void)registered;
  return gGeneration.load(std::memory_order_relaxed);
}
