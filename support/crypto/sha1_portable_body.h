// The portable SHA-1 compression (see sha1_portable.h), written once and compiled once per
// instruction set: the file that includes it names the namespace in VQ_SHA1_PORTABLE_NAMESPACE.
// Everything it defines beside the entry point has internal linkage, so no compilation lends its
// code to the other. No include guard: each compilation includes it once.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/crypto/sha1.h"
#include "support/crypto/sha1_portable.h"
#include "support/platform/wipe_secret.h"

#ifndef VQ_SHA1_PORTABLE_NAMESPACE
#error "name the namespace of this compilation in VQ_SHA1_PORTABLE_NAMESPACE"
#endif

namespace VQ_SHA1_PORTABLE_NAMESPACE {
namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The message schedule is computed four words at a time (a group: W[4g .. 4g + 3]) in vector
// registers, one group before every five rounds, so that the processor overlaps the two. Each
// group is also stored with the round constant added, for the rounds to read back.
typedef uint32_t Words4 __attribute__((vector_size(16)));

constexpr uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

Words4 Rotl4(Words4 x, int n) { return (x << n) | (x >> (32 - n)); }

// Message words 4g .. 4g + 3, big-endian.
Words4 LoadMessageGroup(const uint8_t* block, int g) {
  const uint8_t* p = block + 16 * g;
#if defined(__SSSE3__)
  // One byte shuffle (x86, so the host is little-endian).
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return (Words4)__builtin_shufflevector(bytes, bytes, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15,
                                         14, 13, 12);
#else
  auto be32 = [](const uint8_t* q) {
    return (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3];
  };
  return Words4{be32(p), be32(p + 4), be32(p + 8), be32(p + 12)};
#endif
}

// Keeps group g in w and stores it, plus K(t), in wk.
void KeepGroup(Words4 w[20], uint32_t wk[80], int g, Words4 group) {
  w[g] = group;
  const Words4 sum = group + kRoundConstants[g / 5];
  std::memcpy(wk + 4 * g, &sum, sizeof sum);
}

// Group kGroup (4..19) from the groups before it.
template <int kGroup>
void ScheduleGroup(Words4 w[20], uint32_t wk[80]) {
  constexpr int g = kGroup;
  if constexpr (g < 8) {
    // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The last word of a group needs the first
    // word of the same group as its W[t-3]: it is computed with 0 there, then mended.
    const Words4 minus3 = __builtin_shufflevector(w[g - 1], Words4{}, 1, 2, 3, 4);
    const Words4 minus14 = __builtin_shufflevector(w[g - 4], w[g - 3], 2, 3, 4, 5);
    const Words4 x = Rotl4(minus3 ^ w[g - 2] ^ minus14 ^ w[g - 4], 1);
    KeepGroup(w, wk, g, x ^ Rotl4(__builtin_shufflevector(x, Words4{}, 4, 4, 4, 0), 1));
  } else {
    // From t = 32 on the same words follow from W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^
    // W[t-32]), which needs nothing from the group being computed.
    const Words4 minus6 = __builtin_shufflevector(w[g - 2], w[g - 1], 2, 3, 4, 5);
    KeepGroup(w, wk, g, Rotl4(minus6 ^ (w[g - 4] ^ w[g - 7] ^ w[g - 8]), 2));
  }
}

uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
// The two terms share no bit, so they may be added, and only the second waits for b (the word
// the last round produced).
uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) { return (c & d) + (b & (c ^ d)); }

// Rounds kFirst .. kFirst + 4, after the schedule group that is computed on the way (rounds t to
// t + 4 need no group past 4 + t / 5); `rounds` is wk, the words plus K. The five words are back
// in their places afterwards: each round adds into the word that becomes the new a and rotates the
// old b, instead of moving all five.
template <int kFirst, uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
void FiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, Words4 w[20],
                uint32_t wk[80], const uint32_t* rounds) {
  ScheduleGroup<4 + kFirst / 5>(w, wk);
  e += Rotl(a, 5) + F(b, c, d) + rounds[kFirst];
  b = Rotl(b, 30);
  d += Rotl(e, 5) + F(a, b, c) + rounds[kFirst + 1];
  a = Rotl(a, 30);
  c += Rotl(d, 5) + F(e, a, b) + rounds[kFirst + 2];
  e = Rotl(e, 30);
  b += Rotl(c, 5) + F(d, e, a) + rounds[kFirst + 3];
  d = Rotl(d, 30);
  a += Rotl(b, 5) + F(c, d, e) + rounds[kFirst + 4];
  c = Rotl(c, 30);
}

// Rounds kFirst .. kFirst + 19, which share a round function.
template <int kFirst, uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
void TwentyRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, Words4 w[20],
                  uint32_t wk[80], const uint32_t* rounds) {
  FiveRounds<kFirst, F>(a, b, c, d, e, w, wk, rounds);
  FiveRounds<kFirst + 5, F>(a, b, c, d, e, w, wk, rounds);
  FiveRounds<kFirst + 10, F>(a, b, c, d, e, w, wk, rounds);
  FiveRounds<kFirst + 15, F>(a, b, c, d, e, w, wk, rounds);
}

}  // namespace

void CompressBlocks(uint32_t h[5], const uint8_t* data, size_t blocks) {
  Words4 w[20];
  alignas(16) uint32_t wk[80];
  for (; blocks > 0; --blocks, data += kSha1BlockLength) {
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) KeepGroup(w, wk, g, LoadMessageGroup(data, g));
    // The rounds read their words back from memory: a load folds into the addition, while taking
    // each word out of its vector register costs one or two instructions more. The empty asm
    // hides from the compiler that `rounds` is wk, so that it keeps the loads.
    const uint32_t* rounds = wk;
    asm("" : "+r"(rounds));
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    TwentyRounds<0, Choose>(a, b, c, d, e, w, wk, rounds);
    TwentyRounds<20, Parity>(a, b, c, d, e, w, wk, rounds);
    TwentyRounds<40, Majority>(a, b, c, d, e, w, wk, rounds);
    TwentyRounds<60, Parity>(a, b, c, d, e, w, wk, rounds);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  WipeSecret(w, sizeof w);
  WipeSecret(wk, sizeof wk);
}

}  // namespace VQ_SHA1_PORTABLE_NAMESPACE
