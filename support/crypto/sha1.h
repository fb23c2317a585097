// SHA-1 (FIPS 180): 64-byte blocks, big-endian message words and length, 20-byte digest.
//
// Invariant of vqSha1State: the buffer holds (byte count mod 64) bytes not yet compressed; the
// chaining words cover every complete block before them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kSha1DigestLength = 20;
constexpr size_t kSha1BlockLength = 64;

struct vqSha1State {
  uint32_t count[2];   // bytes hashed so far: count[0] the low word, count[1] the high word
  uint32_t h[5];       // chaining words
  uint8_t buffer[kSha1BlockLength];
};

// Starts a hash: the standard initial chaining words, a count of 0. No failure. A state belongs
// to one thread at a time (all functions here).
void Sha1Begin(vqSha1State* state);

// Hashes `length` bytes of `data` (null is allowed for a length of 0). No failure.
void Sha1Update(vqSha1State* state, const uint8_t* data, size_t length);

// Pads, hashes the length and writes the 20-byte digest. The state is finished afterwards: start it
// again with Sha1Begin before further use; the caller wipes it when the data was secret.
void Sha1Final(vqSha1State* state, uint8_t digest[kSha1DigestLength]);

// The bare compression function: compresses the state's 64-byte buffer into its chaining words
// (no padding, the count untouched).
void Sha1Compress(vqSha1State* state);

// Compresses `blocks` consecutive 64-byte blocks of `data` into the chaining words `h`, on the
// fastest path this processor offers. No failure.
void Sha1CompressBlocks(uint32_t h[5], const uint8_t* data, size_t blocks);

// The two implementations behind Sha1CompressBlocks, for the tests that compare them. The portable
// one takes SSSE3 where the processor has it (sha1_portable.h). The instruction version REQUIRES
// processor support (CryptoUseShaInstructions()).
void Sha1CompressBlocksPortable(uint32_t h[5], const uint8_t* data, size_t blocks);
void Sha1CompressBlocksInstructions(uint32_t h[5], const uint8_t* data, size_t blocks);
