// SHA-1 compression on the processor's SHA instructions. Only this function is compiled for the
// SHA instruction set (a per-function target attribute); it is called only after
// CryptoUseShaInstructions() said yes.
#include "support/crypto/sha1.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// One group of four rounds. abcd holds a, b, c, d (a in the top lane); e[g % 2] carries e into the
// group, e[(g + 1) % 2] keeps abcd for the next group's e. m[g % 4] holds message words 4g..4g+3;
// the schedule for groups g + 1 (msg2), g + 2 (xor) and g + 3 (msg1) is advanced from it here.
#define VQ_SHA1_GROUP(g)                                                        \
  do {                                                                          \
    if ((g) == 0) {                                                             \
      e[0] = _mm_add_epi32(e[0], m[0]);                                         \
    } else {                                                                    \
      e[(g) % 2] = _mm_sha1nexte_epu32(e[(g) % 2], m[(g) % 4]);                 \
    }                                                                           \
    e[((g) + 1) % 2] = abcd;                                                    \
    if ((g) >= 3 && (g) <= 18) {                                                \
      m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]);      \
    }                                                                           \
    abcd = _mm_sha1rnds4_epu32(abcd, e[(g) % 2], (g) / 5);                      \
    if ((g) >= 1 && (g) <= 16) {                                                \
      m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]);      \
    }                                                                           \
    if ((g) >= 2 && (g) <= 17) {                                                \
      m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]);           \
    }                                                                           \
  } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void Sha1CompressBlocksInstructions(
    uint32_t h[5], const uint8_t* data, size_t blocks) {
  // Reverses all 16 bytes: big-endian words, and word 0 into the top lane.
  const __m128i kReverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e[2];
  e[0] = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  e[1] = _mm_setzero_si128();
  for (; blocks > 0; --blocks, data += kSha1BlockLength) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e[0];
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kReverse);
    }
    VQ_SHA1_GROUP(0);
    VQ_SHA1_GROUP(1);
    VQ_SHA1_GROUP(2);
    VQ_SHA1_GROUP(3);
    VQ_SHA1_GROUP(4);
    VQ_SHA1_GROUP(5);
    VQ_SHA1_GROUP(6);
    VQ_SHA1_GROUP(7);
    VQ_SHA1_GROUP(8);
    VQ_SHA1_GROUP(9);
    VQ_SHA1_GROUP(10);
    VQ_SHA1_GROUP(11);
    VQ_SHA1_GROUP(12);
    VQ_SHA1_GROUP(13);
    VQ_SHA1_GROUP(14);
    VQ_SHA1_GROUP(15);
    VQ_SHA1_GROUP(16);
    VQ_SHA1_GROUP(17);
    VQ_SHA1_GROUP(18);
    VQ_SHA1_GROUP(19);
    // After group 19, e[0] holds the abcd that enters the next e; add the saved chaining values.
    e[0] = _mm_sha1nexte_epu32(e[0], eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e[0], 3));
}

#undef VQ_SHA1_GROUP

#else  // no SHA instructions on this processor family: never selected, kept for linking

void Sha1CompressBlocksInstructions(uint32_t h[5], const uint8_t* data, size_t blocks) {
  Sha1CompressBlocksPortable(h, data, blocks);
}

#endif
