// AES block encryption (FIPS-197), encryption direction only.
//
// Two implementations give identical output: one on the processor's AES instructions, and a
// portable one for processors without them, bit-sliced (aes_bitsliced.h) so that it runs in
// constant time: nothing it looks up or branches on depends on the key or the data. The key
// expansion is constant-time too.
//
// The schedule keeps the round keys twice: as bytes in FIPS-197 order for the AES instructions and
// in the bit-sliced layout for the portable path. Both are written by AesSetEncryptKey and never
// change afterwards, so one schedule may be read by several threads at once. It holds the key:
// wipe it (WipeSecret) when done.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kAesBlockSize = 16;
constexpr int kAesMaxRounds = 14;

struct vqAesSchedule {
  alignas(16) uint8_t roundKeyBytes[kAesBlockSize * (kAesMaxRounds + 1)];
  alignas(16) uint8_t slicedRoundKeys[8 * kAesBlockSize * (kAesMaxRounds + 1)];
  int rounds;  // 10, 12 or 14; 0 marks a failed set-up
};

// Expands `key` into `schedule`. The length may be given in bytes (16, 24, 32) or in bits (128,
// 192, 256). Returns 1 on success with rounds set to 10, 12 or 14; 0 for any other length, with the
// schedule's rounds set to 0 (its round keys are then unspecified). Any thread may call it.
[[nodiscard]] int AesSetEncryptKey(const uint8_t* key, int keyLength, vqAesSchedule* schedule);

// Encrypts one 16-byte block; `in` and `out` may be the same. REQUIRES: a schedule set up by
// AesSetEncryptKey with success. Any thread may call it.
void AesEncryptBlock(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                     const vqAesSchedule& schedule);

// Counter-mode core: XORs `blocks` keystream blocks into `data`. Block k (from 0) of the keystream
// is the encryption of a counter block whose bytes 0..7 hold counterLow + 1 + k as a 64-bit
// little-endian number (wrapping at 2^64) and whose bytes 8..15 hold counterHigh's little-endian
// bytes. REQUIRES: a schedule set up with success. Any thread may call it.
void AesCtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                     uint8_t* data, size_t blocks);

// The two implementations behind the functions above, for the tests that compare them. The
// portable versions take SSSE3's byte shuffle where the processor has it (CryptoUseByteShuffle).
// The instruction versions REQUIRE CryptoUseAesInstructions() (or at least processor support).
void AesEncryptBlockPortable(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                             const vqAesSchedule& schedule);
void AesEncryptBlockInstructions(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                                 const vqAesSchedule& schedule);
void AesCtrXorBlocksPortable(const vqAesSchedule& schedule, uint64_t counterLow,
                             uint64_t counterHigh, uint8_t* data, size_t blocks);
void AesCtrXorBlocksInstructions(const vqAesSchedule& schedule, uint64_t counterLow,
                                 uint64_t counterHigh, uint8_t* data, size_t blocks);
