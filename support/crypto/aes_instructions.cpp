// AES on the processor's AES instructions. Only these functions are compiled for the AES
// instruction set (per-function target attributes), so the rest of the build runs anywhere; they are
// called only after CryptoUseAesInstructions() said yes.
#include <cstring>

#include "support/crypto/aes.h"
#include "support/platform/wipe_secret.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define VQ_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Eight independent blocks keep the AES unit busy: its latency is several cycles per round, its
// throughput one round per cycle.
constexpr size_t kLanes = 8;

}  // namespace

VQ_AES_TARGET void AesEncryptBlockInstructions(const uint8_t in[kAesBlockSize],
                                               uint8_t out[kAesBlockSize],
                                               const vqAesSchedule& schedule) {
  const __m128i* rk = reinterpret_cast<const __m128i*>(schedule.roundKeyBytes);
  __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                            _mm_loadu_si128(rk));
  const int rounds = schedule.rounds;
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, _mm_loadu_si128(rk + r));
  b = _mm_aesenclast_si128(b, _mm_loadu_si128(rk + rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

VQ_AES_TARGET void AesCtrXorBlocksInstructions(const vqAesSchedule& schedule,
                                               uint64_t counterLow, uint64_t counterHigh,
                                               uint8_t* data, size_t blocks) {
  const __m128i* rk = reinterpret_cast<const __m128i*>(schedule.roundKeyBytes);
  const int rounds = schedule.rounds;
  const long long high = static_cast<long long>(counterHigh);
  __m128i keys[kAesMaxRounds + 1];
  for (int r = 0; r <= rounds; ++r) keys[r] = _mm_loadu_si128(rk + r);

  while (blocks >= kLanes) {
    // The lane loops are unrolled so that the eight blocks stay in registers; as plain loops over
    // the array they live on the stack and every round waits on a load and a store.
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (size_t k = 0; k < kLanes; ++k) {
      b[k] = _mm_xor_si128(_mm_set_epi64x(high, static_cast<long long>(counterLow + 1 + k)),
                           keys[0]);
    }
    for (int r = 1; r < rounds; ++r) {
#pragma GCC unroll 8
      for (size_t k = 0; k < kLanes; ++k) b[k] = _mm_aesenc_si128(b[k], keys[r]);
    }
#pragma GCC unroll 8
    for (size_t k = 0; k < kLanes; ++k) {
      __m128i* p = reinterpret_cast<__m128i*>(data + k * kAesBlockSize);
      __m128i s = _mm_aesenclast_si128(b[k], keys[rounds]);
      _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), s));
    }
    counterLow += kLanes;
    data += kLanes * kAesBlockSize;
    blocks -= kLanes;
  }
  for (; blocks > 0; --blocks) {
    __m128i b = _mm_xor_si128(_mm_set_epi64x(high, static_cast<long long>(++counterLow)), keys[0]);
    for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, keys[r]);
    b = _mm_aesenclast_si128(b, keys[rounds]);
    __m128i* p = reinterpret_cast<__m128i*>(data);
    _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), b));
    data += kAesBlockSize;
  }
  // The expanded keys on the stack are as secret as the schedule itself.
  WipeSecret(keys, sizeof keys);
}

#else  // no AES instructions on this processor family: never selected, kept for linking

void AesEncryptBlockInstructions(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                                 const vqAesSchedule& schedule) {
  AesEncryptBlockPortable(in, out, schedule);
}

void AesCtrXorBlocksInstructions(const vqAesSchedule& schedule, uint64_t counterLow,
                                 uint64_t counterHigh, uint8_t* data, size_t blocks) {
  AesCtrXorBlocksPortable(schedule, counterLow, counterHigh, data, blocks);
}

#endif
