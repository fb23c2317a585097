// Starting, joining and detaching operating-system threads.
//
// Thread safety: any thread may call these. REQUIRES: each started handle is given exactly once to
// either JoinNativeThread or DetachNativeThread (unless it was started detached), and never by the
// thread it names.
#pragma once

#include <cstddef>
#include <cstdint>

// An opaque thread handle. `valid` is false until a thread was started into it.
struct NativeThread {
  uint64_t id = 0;
  bool valid = false;
};

// Results of StartNativeThread.
enum class NativeThreadStart {
  kStarted,
  kBadStackSize,  // the system refused the stack size even after rounding it up
  kFailed,        // no thread could be made (out of memory or the thread limit reached)
};

// Starts `entry(arg)` in a new thread. A non-zero `stackSize` is honoured, rounded up to at least
// 64 KiB (and the system's minimum) and to whole pages; 0 takes the system default. With
// `detached` the thread cleans up after itself and `out` must not be joined or detached. On kStarted `out` names the
// thread; on failure `out` is left invalid and `entry` never runs.
NativeThreadStart StartNativeThread(void (*entry)(void*), void* arg, size_t stackSize,
                                    bool detached, NativeThread* out);

// Waits for the thread to end and frees its resources. Returns true on success; false when the
// handle is invalid or names the calling thread. The handle becomes invalid either way.
bool JoinNativeThread(NativeThread* thread);

// Lets the thread free its own resources when it ends. Returns true on success. The handle becomes
// invalid either way.
bool DetachNativeThread(NativeThread* thread);
