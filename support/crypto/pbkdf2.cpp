#include "support/crypto/pbkdf2.h"

#include <cstring>

#include "support/crypto/hmac_sha1.h"
#include "support/crypto/sha1.h"
#include "support/platform/wipe_secret.h"

namespace {

void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Everything one derivation keeps, so that a single wipe clears it on the way out.
struct Work {
  vqHmacSha1Pads pads;
  vqHmacSha1State first;   // keyed HMAC state, copied for each block's first MAC
  vqHmacSha1State mac;
  uint8_t block[kSha1BlockLength];
  uint32_t h[5];
  uint8_t u[kSha1DigestLength];
  uint8_t t[kSha1DigestLength];
};

}  // namespace

void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                    size_t saltLength, int iterations, uint8_t* output, size_t outputLength) {
  if (iterations < 1) iterations = 1;
  Work w;
  HmacSha1PrepareKey(password, passwordLength, &w.pads);
  HmacSha1Begin(&w.first);
  (void)HmacSha1Key(password, passwordLength, &w.first);  // cannot fail: no data yet
  HmacSha1Data(nullptr, 0, &w.first);

  // Iterations 2..c each MAC a 20-byte value: one inner and one outer compression of a block
  // whose padding (0x80, zeros, the length 84 bytes = 672 bits) never changes.
  std::memset(w.block, 0, sizeof w.block);
  w.block[kSha1DigestLength] = 0x80;
  w.block[kSha1BlockLength - 2] = static_cast<uint8_t>(672 >> 8);
  w.block[kSha1BlockLength - 1] = static_cast<uint8_t>(672 & 0xFF);

  uint32_t index = 1;
  while (outputLength > 0) {
    uint8_t counter[4];
    StoreBe32(counter, index);
    w.mac = w.first;
    HmacSha1Data(salt, saltLength, &w.mac);
    HmacSha1Data(counter, sizeof counter, &w.mac);
    HmacSha1End(w.u, kSha1DigestLength, &w.mac);
    std::memcpy(w.t, w.u, sizeof w.t);
    std::memcpy(w.block, w.u, kSha1DigestLength);
    for (int j = 1; j < iterations; ++j) {
      std::memcpy(w.h, w.pads.inner, sizeof w.h);
      Sha1CompressBlocks(w.h, w.block, 1);
      for (int i = 0; i < 5; ++i) StoreBe32(w.block + 4 * i, w.h[i]);
      std::memcpy(w.h, w.pads.outer, sizeof w.h);
      Sha1CompressBlocks(w.h, w.block, 1);
      for (int i = 0; i < 5; ++i) {
        StoreBe32(w.block + 4 * i, w.h[i]);
        w.t[4 * i] ^= w.block[4 * i];
        w.t[4 * i + 1] ^= w.block[4 * i + 1];
        w.t[4 * i + 2] ^= w.block[4 * i + 2];
        w.t[4 * i + 3] ^= w.block[4 * i + 3];
      }
    }
    size_t take = outputLength < kSha1DigestLength ? outputLength : kSha1DigestLength;
    std::memcpy(output, w.t, take);
    output += take;
    outputLength -= take;
    ++index;
  }
  WipeSecret(&w, sizeof w);
}
