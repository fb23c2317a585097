// HMAC-SHA1 (RFC 2104, 64-byte block) with a key that may arrive in pieces.
//
// Invariants of vqHmacSha1State:
// - keyLength >= 0: still collecting the key. Up to 64 bytes wait in keyBlock; once more than 64
//   bytes have been given the key is being hashed in sha (keyLength then stays above 64).
// - keyLength == -1: the inner hash has started; keyBlock holds key XOR 0x36 and sha the inner hash.
// A state is a plain record: copying it copies the computation (PBKDF2 relies on this).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/sha1.h"

constexpr int32_t kHmacInnerStarted = -1;

struct vqHmacSha1State {
  uint8_t keyBlock[kSha1BlockLength];
  vqSha1State sha;
  int32_t keyLength;
};

// Zeroes the whole state: an empty key, nothing hashed. No failure. A state belongs to one thread
// at a time (all functions here).
void HmacSha1Begin(vqHmacSha1State* state);

// Adds `length` key bytes. Returns 0; -1 (state unchanged) when data has already been hashed, so
// the key can no longer change.
[[nodiscard]] int HmacSha1Key(const uint8_t* key, size_t length, vqHmacSha1State* state);

// Hashes `length` bytes of data; the first call closes the key and starts the inner hash.
void HmacSha1Data(const uint8_t* data, size_t length, vqHmacSha1State* state);

// Finishes the MAC and writes its first min(outputLength, 20) bytes (an output length above 20 is
// clamped, a negative one writes nothing). Returns the number of bytes written. The state, which
// holds the key, is wiped afterwards.
int HmacSha1End(uint8_t* output, int outputLength, vqHmacSha1State* state);

// The chaining words after the inner (key XOR 0x36) and outer (key XOR 0x5C) pad blocks of a key:
// each further HMAC under that key costs only the compressions of its data and of the inner
// digest. Used by PBKDF2, which runs thousands of MACs under one key.
struct vqHmacSha1Pads {
  uint32_t inner[5];
  uint32_t outer[5];
};

// Fills `pads` for `key`. No failure. The caller wipes `pads` when done.
void HmacSha1PrepareKey(const uint8_t* key, size_t length, vqHmacSha1Pads* pads);

// The MAC of one 20-byte message under prepared pads (two compressions). `message` and `mac` may
// be the same.
void HmacSha1Of20(const vqHmacSha1Pads& pads, const uint8_t message[kSha1DigestLength],
                  uint8_t mac[kSha1DigestLength]);
