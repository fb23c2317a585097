// AES S-box and encryption T-tables, computed at compile time from the field arithmetic of
// FIPS-197 (no hand-typed tables to get wrong). Internal to the AES files.
#pragma once

#include <array>
#include <cstdint>

namespace aes_tables {

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint8_t Times2(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Walks the multiplicative group with generator 3 and its inverse 1/3 in step, so q = 1/p at every
// step; the affine transform of FIPS-197 5.1.1 then gives S(p).
constexpr std::array<uint8_t, 256> MakeSbox() {
  std::array<uint8_t, 256> box{};
  uint8_t p = 1, q = 1;
  do {
    p = static_cast<uint8_t>(p ^ Times2(p));  // p * 3
    q = static_cast<uint8_t>(q ^ (q << 1));   // q / 3
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    box[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  box[0] = 0x63;
  return box;
}

inline constexpr std::array<uint8_t, 256> kSbox = MakeSbox();

// Te[n][x]: the MixColumns column of S(x) placed in row n, as a big-endian word, rotated right by
// 8n bits.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeTe() {
  std::array<std::array<uint32_t, 256>, 4> te{};
  for (int x = 0; x < 256; ++x) {
    uint32_t s = kSbox[x];
    uint32_t s2 = Times2(static_cast<uint8_t>(s));
    uint32_t s3 = s2 ^ s;
    uint32_t w = (s2 << 24) | (s << 16) | (s << 8) | s3;
    for (int n = 0; n < 4; ++n) {
      te[n][x] = w;
      w = (w >> 8) | (w << 24);
    }
  }
  return te;
}

inline constexpr std::array<std::array<uint32_t, 256>, 4> kTe = MakeTe();

}  // namespace aes_tables
