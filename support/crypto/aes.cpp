#include "support/crypto/aes.h"

#include <cstring>

#include "support/crypto/aes_tables.h"
#include "support/crypto/cpu_features.h"
#include "support/platform/wipe_secret.h"

namespace {

using aes_tables::kSbox;
using aes_tables::kTe;

uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t SubWord(uint32_t w) {
  return (uint32_t{kSbox[w >> 24]} << 24) | (uint32_t{kSbox[(w >> 16) & 0xFF]} << 16) |
         (uint32_t{kSbox[(w >> 8) & 0xFF]} << 8) | kSbox[w & 0xFF];
}

void StoreLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int AesSetEncryptKey(const uint8_t* key, int keyLength, vqAesSchedule* schedule) {
  int keyBytes = 0;
  switch (keyLength) {
    case 16: case 128: keyBytes = 16; break;
    case 24: case 192: keyBytes = 24; break;
    case 32: case 256: keyBytes = 32; break;
    default:
      schedule->rounds = 0;
      return 0;
  }
  const int nk = keyBytes / 4;
  const int rounds = nk + 6;
  const int words = 4 * (rounds + 1);
  uint32_t* w = schedule->roundKeys;
  for (int i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  uint32_t rcon = 0x01;
  for (int i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
      rcon = aes_tables::Times2(static_cast<uint8_t>(rcon));
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < words; ++i) StoreBe32(schedule->roundKeyBytes + 4 * i, w[i]);
  schedule->rounds = rounds;
  return 1;
}

void AesEncryptBlockPortable(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                             const vqAesSchedule& schedule) {
  const uint32_t* rk = schedule.roundKeys;
  const auto& t0 = kTe[0];
  const auto& t1 = kTe[1];
  const auto& t2 = kTe[2];
  const auto& t3 = kTe[3];
  uint32_t s0 = LoadBe32(in) ^ rk[0];
  uint32_t s1 = LoadBe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[2];
  uint32_t s3 = LoadBe32(in + 12) ^ rk[3];
  for (int r = 1; r < schedule.rounds; ++r) {
    rk += 4;
    uint32_t u0 = t0[s0 >> 24] ^ t1[(s1 >> 16) & 0xFF] ^ t2[(s2 >> 8) & 0xFF] ^ t3[s3 & 0xFF] ^ rk[0];
    uint32_t u1 = t0[s1 >> 24] ^ t1[(s2 >> 16) & 0xFF] ^ t2[(s3 >> 8) & 0xFF] ^ t3[s0 & 0xFF] ^ rk[1];
    uint32_t u2 = t0[s2 >> 24] ^ t1[(s3 >> 16) & 0xFF] ^ t2[(s0 >> 8) & 0xFF] ^ t3[s1 & 0xFF] ^ rk[2];
    uint32_t u3 = t0[s3 >> 24] ^ t1[(s0 >> 16) & 0xFF] ^ t2[(s1 >> 8) & 0xFF] ^ t3[s2 & 0xFF] ^ rk[3];
    s0 = u0;
    s1 = u1;
    s2 = u2;
    s3 = u3;
  }
  rk = schedule.roundKeys + 4 * schedule.rounds;
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return ((uint32_t{kSbox[a >> 24]} << 24) | (uint32_t{kSbox[(b >> 16) & 0xFF]} << 16) |
            (uint32_t{kSbox[(c >> 8) & 0xFF]} << 8) | kSbox[d & 0xFF]) ^ k;
  };
  StoreBe32(out, last(s0, s1, s2, s3, rk[0]));
  StoreBe32(out + 4, last(s1, s2, s3, s0, rk[1]));
  StoreBe32(out + 8, last(s2, s3, s0, s1, rk[2]));
  StoreBe32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void AesCtrXorBlocksPortable(const vqAesSchedule& schedule, uint64_t counterLow,
                             uint64_t counterHigh, uint8_t* data, size_t blocks) {
  uint8_t counter[kAesBlockSize];
  uint8_t stream[kAesBlockSize];
  StoreLe64(counter + 8, counterHigh);
  for (size_t b = 0; b < blocks; ++b) {
    StoreLe64(counter, ++counterLow);
    AesEncryptBlockPortable(counter, stream, schedule);
    for (size_t i = 0; i < kAesBlockSize; ++i) data[i] ^= stream[i];
    data += kAesBlockSize;
  }
  WipeSecret(stream, sizeof stream);
}

void AesEncryptBlock(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                     const vqAesSchedule& schedule) {
  if (CryptoUseAesInstructions()) {
    AesEncryptBlockInstructions(in, out, schedule);
  } else {
    AesEncryptBlockPortable(in, out, schedule);
  }
}

void AesCtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                     uint8_t* data, size_t blocks) {
  if (CryptoUseAesInstructions()) {
    AesCtrXorBlocksInstructions(schedule, counterLow, counterHigh, data, blocks);
  } else {
    AesCtrXorBlocksPortable(schedule, counterLow, counterHigh, data, blocks);
  }
}
