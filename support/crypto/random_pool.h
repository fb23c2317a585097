// The random pool that supplies salts, and the entropy sources that feed it.
//
// A pool keeps 260 bytes (13 SHA-1 digests) of mixed state and a 260-byte output buffer. Every
// refill draws 260 fresh bytes from the entropy source; the system source reads the kernel's
// generator (getrandom), so the pool never rests on a clock reading alone. The pool's output is
// only as good as its source: tests inject a fixed source to get repeatable salts.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRandomPoolSize = 260;

// An entropy source fills up to `length` bytes of `buffer` and returns how many it filled (at
// least 1 for a positive length).
using vqEntropySource = int (*)(uint8_t* buffer, int length);

// The system source: fills all `length` bytes from the kernel's generator and returns `length`
// (0 for a length of 0 or less). When the kernel cannot supply random bytes at all (no getrandom),
// the process stops: going on would hand out predictable salts, and every seal made with them would
// share a keystream. Any thread may call it.
int SystemEntropy(uint8_t* buffer, int length);

// The source every pool of the program uses; forwards to SystemEntropy.
int EntropyCallback(uint8_t* buffer, int length);

// The high-resolution monotonic clock in nanoseconds: the first min(8, length) bytes of its 64-bit
// value, little-endian; returns that count. A clock reading is not entropy: use it where a protocol
// wants a time-like counter value, never as the only source of a salt. Any thread may call it.
int PerformanceCounterEntropy(uint8_t* buffer, int length);

// A pool belongs to one thread at a time.
struct RandomPool {
  uint8_t pool[kRandomPoolSize];
  uint8_t output[kRandomPoolSize];
  unsigned position;
  vqEntropySource source;

  // Zeroes the record, keeps `entropySource`, draws and mixes the first state. A source that
  // returns 0 or less stops the process (a broken source must not yield a fixed salt).
  void Init(vqEntropySource entropySource);

  // Copies `length` bytes of pool output to `out`, refilling from the source whenever the output
  // buffer has been used up; their place in the output buffer is wiped. REQUIRES: Init was
  // called. No failure.
  void Fetch(uint8_t* out, size_t length);

  // Wipes the whole record.
  void End();

 private:
  void Update();
};

// Copies `length` bytes of pool output to `out`. With the program's own source (EntropyCallback
// or SystemEntropy) the bytes come from a pool the calling thread keeps seeded for its lifetime
// (wiped when the thread ends, started afresh in a forked child), so a salt costs a copy instead
// of a new pool's seeding; any other source gets a fresh pool for this call alone, so an injected
// source gives repeatable output. Any thread may call it.
void FetchRandom(vqEntropySource source, uint8_t* out, size_t length);

// Applies the pool's mixing function to a 260-byte buffer in place (exposed for tests).
void RandomPoolMix(uint8_t buffer[kRandomPoolSize]);
