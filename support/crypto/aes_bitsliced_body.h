// The bit-sliced AES core (see aes_bitsliced.h), written once and compiled once per instruction
// set: the file that includes it names the namespace in VQ_AES_BITSLICED_NAMESPACE. Everything it
// defines beside the two entry points has internal linkage, so no compilation lends its code to
// the other. No include guard: each compilation includes it once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/crypto/aes.h"
#include "support/crypto/aes_bitsliced.h"
#include "support/crypto/aes_sbox_circuit.h"
#include "support/platform/wipe_secret.h"

#ifndef VQ_AES_BITSLICED_NAMESPACE
#error "name the namespace of this compilation in VQ_AES_BITSLICED_NAMESPACE"
#endif

namespace VQ_AES_BITSLICED_NAMESPACE {
namespace {

// One plane: 16 bytes handled as one vector. Its 64-bit view serves the transposition's shifts.
typedef uint8_t Plane __attribute__((vector_size(16)));
typedef uint64_t PlaneWords __attribute__((vector_size(16)));

constexpr int kPlanes = 8;
constexpr size_t kSlicedKeyBytes = kPlanes * kAesBlockSize;  // one round key

Plane LoadPlane(const uint8_t* p) {
  Plane v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void StorePlane(uint8_t* p, Plane v) { std::memcpy(p, &v, sizeof v); }

void StoreLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Exchanges the bits of `high` whose position has the `shift` bit clear with the bits of `low`
// whose position has it set: applied to registers whose index differs in that same bit, this
// swaps one bit of the register index with one bit of the bit position.
void SwapMove(Plane& low, Plane& high, uint64_t mask, int shift) {
  PlaneWords a = (PlaneWords)low;
  PlaneWords b = (PlaneWords)high;
  const PlaneWords t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
  low = (Plane)a;
  high = (Plane)b;
}

// Eight blocks to eight planes and back (the exchange is its own inverse): the index of the
// register and the bit within each byte trade places.
void Transpose(Plane x[kPlanes]) {
  for (int a = 0; a < 8; a += 2) SwapMove(x[a], x[a + 1], 0x5555555555555555ULL, 1);
  constexpr uint64_t kPairs = 0x3333333333333333ULL;
  SwapMove(x[0], x[2], kPairs, 2);
  SwapMove(x[1], x[3], kPairs, 2);
  SwapMove(x[4], x[6], kPairs, 2);
  SwapMove(x[5], x[7], kPairs, 2);
  for (int a = 0; a < 4; ++a) SwapMove(x[a], x[a + 4], 0x0F0F0F0F0F0F0F0FULL, 4);
}

// ShiftRows and the row rotations of MixColumns move whole bytes within each plane. Where the
// processor has a byte shuffle (SSSE3, NEON) each is one instruction. Elsewhere a byte shuffle
// would be emulated byte by byte, so moves of the four 32-bit columns, masks and shifts do it; the
// shifts take row 0 as the low byte of a column, so big-endian processors keep the shuffles.
#if defined(__SSSE3__) || defined(__ARM_NEON) || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__

// Row r of column c takes the byte of column c + r.
Plane ShiftRows(Plane p) {
  return __builtin_shufflevector(p, p, 0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11);
}

// Every row takes the bytes of the row below it in the same column (the last row those of the
// first); RotateTwoRows those two rows below.
Plane RotateOneRow(Plane p) {
  return __builtin_shufflevector(p, p, 1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
}

Plane RotateTwoRows(Plane p) {
  return __builtin_shufflevector(p, p, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
}

#else

typedef uint32_t PlaneColumns __attribute__((vector_size(16)));

// The bytes of row r in every column.
constexpr Plane kRow0 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
constexpr Plane kRow1 = {0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0};
constexpr Plane kRow2 = {0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0};
constexpr Plane kRow3 = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

Plane ShiftRows(Plane p) {
  const PlaneColumns c = (PlaneColumns)p;
  return (p & kRow0) | ((Plane)__builtin_shufflevector(c, c, 1, 2, 3, 0) & kRow1) |
         ((Plane)__builtin_shufflevector(c, c, 2, 3, 0, 1) & kRow2) |
         ((Plane)__builtin_shufflevector(c, c, 3, 0, 1, 2) & kRow3);
}

Plane RotateOneRow(Plane p) {
  const PlaneColumns c = (PlaneColumns)p;
  return (Plane)((c >> 8) | (c << 24));
}

Plane RotateTwoRows(Plane p) {
  const PlaneColumns c = (PlaneColumns)p;
  return (Plane)((c >> 16) | (c << 16));
}

#endif

// ShiftRows and MixColumns in one pass. MixColumns gives a byte 2a ^ 3b ^ c ^ d, where a is the
// byte and b, c, d the bytes one, two and three rows below it in its column (cyclically); that is
// 2t ^ b ^ (c ^ d) with t = a ^ b, and c ^ d is t two rows down.
void ShiftRowsMixColumns(Plane s[kPlanes]) {
  Plane below[kPlanes], t[kPlanes];
#pragma GCC unroll 8
  for (int i = 0; i < kPlanes; ++i) {
    const Plane shifted = ShiftRows(s[i]);
    below[i] = RotateOneRow(shifted);
    t[i] = shifted ^ below[i];
  }
  // Doubling moves bit i up to bit i + 1; bit 7 comes back as 0x1B (bits 0, 1, 3 and 4).
  s[0] = below[0] ^ RotateTwoRows(t[0]) ^ t[7];
  s[1] = below[1] ^ RotateTwoRows(t[1]) ^ t[0] ^ t[7];
  s[2] = below[2] ^ RotateTwoRows(t[2]) ^ t[1];
  s[3] = below[3] ^ RotateTwoRows(t[3]) ^ t[2] ^ t[7];
  s[4] = below[4] ^ RotateTwoRows(t[4]) ^ t[3] ^ t[7];
  s[5] = below[5] ^ RotateTwoRows(t[5]) ^ t[4];
  s[6] = below[6] ^ RotateTwoRows(t[6]) ^ t[5];
  s[7] = below[7] ^ RotateTwoRows(t[7]) ^ t[6];
}

void AddRoundKey(Plane s[kPlanes], const uint8_t* slicedKey) {
#pragma GCC unroll 8
  for (int i = 0; i < kPlanes; ++i) s[i] ^= LoadPlane(slicedKey + kAesBlockSize * i);
}

// Encrypts the eight blocks x[0..7] in place.
void EncryptEight(Plane x[kPlanes], const vqAesSchedule& schedule) {
  const uint8_t* keys = schedule.slicedRoundKeys;
  const int rounds = schedule.rounds;
  Transpose(x);
  AddRoundKey(x, keys);
  for (int r = 1; r < rounds; ++r) {
    aes_circuit::SubBytesWithoutConstant(x);
    ShiftRowsMixColumns(x);
    AddRoundKey(x, keys + r * kSlicedKeyBytes);
  }
  aes_circuit::SubBytesWithoutConstant(x);
#pragma GCC unroll 8
  for (int i = 0; i < kPlanes; ++i) x[i] = ShiftRows(x[i]);
  AddRoundKey(x, keys + rounds * kSlicedKeyBytes);
  Transpose(x);
}

}  // namespace

void EncryptBlocks(const vqAesSchedule& schedule, const uint8_t* in, uint8_t* out,
                   size_t blocks) {
  Plane x[kPlanes];
  while (blocks > 0) {
    const size_t n = blocks < aes_bitsliced::kBatchBlocks ? blocks : aes_bitsliced::kBatchBlocks;
    for (size_t k = 0; k < kPlanes; ++k) x[k] = k < n ? LoadPlane(in + kAesBlockSize * k) : Plane{};
    EncryptEight(x, schedule);
    for (size_t k = 0; k < n; ++k) StorePlane(out + kAesBlockSize * k, x[k]);
    in += n * kAesBlockSize;
    out += n * kAesBlockSize;
    blocks -= n;
  }
  WipeSecret(x, sizeof x);
}

void CtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                  uint8_t* data, size_t blocks) {
  Plane x[kPlanes];
  uint8_t counter[kAesBlockSize];
  StoreLe64(counter + 8, counterHigh);
  while (blocks > 0) {
    const size_t n = blocks < aes_bitsliced::kBatchBlocks ? blocks : aes_bitsliced::kBatchBlocks;
    for (size_t k = 0; k < kPlanes; ++k) {
      StoreLe64(counter, counterLow + 1 + k);
      x[k] = LoadPlane(counter);
    }
    EncryptEight(x, schedule);
    for (size_t k = 0; k < n; ++k) {
      uint8_t* p = data + kAesBlockSize * k;
      StorePlane(p, LoadPlane(p) ^ x[k]);
    }
    counterLow += n;
    data += n * kAesBlockSize;
    blocks -= n;
  }
  WipeSecret(x, sizeof x);
}

}  // namespace VQ_AES_BITSLICED_NAMESPACE
