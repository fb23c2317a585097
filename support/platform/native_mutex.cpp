#include "support/platform/native_mutex.h"

#include <pthread.h>

#include <cstdlib>

static_assert(sizeof(pthread_mutex_t) <= 64, "NativeMutex storage too small");
static_assert(alignof(pthread_mutex_t) <= 16, "NativeMutex storage misaligned");

namespace {
pthread_mutex_t* AsMutex(void* raw) { return static_cast<pthread_mutex_t*>(raw); }
}  // namespace

NativeMutex::NativeMutex() { ok_ = pthread_mutex_init(AsMutex(storage_), nullptr) == 0; }

NativeMutex::~NativeMutex() {
  if (ok_) pthread_mutex_destroy(AsMutex(storage_));
}

void NativeMutex::Lock() {
  // A default mutex only fails to lock on a broken invariant (not initialised, already held by
  // this thread); going on would corrupt whatever it guards.
  if (pthread_mutex_lock(AsMutex(storage_)) != 0) abort();
}

void NativeMutex::Unlock() {
  if (pthread_mutex_unlock(AsMutex(storage_)) != 0) abort();
}
