#include "support/crypto/sha1.h"

#include <cstring>

#include "support/crypto/cpu_features.h"
#include "support/platform/wipe_secret.h"

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void AddCount(vqSha1State* state, size_t length) {
  uint64_t count = (uint64_t{state->count[1]} << 32) | state->count[0];
  count += length;
  state->count[0] = static_cast<uint32_t>(count);
  state->count[1] = static_cast<uint32_t>(count >> 32);
}

}  // namespace

void Sha1CompressBlocksPortable(uint32_t h[5], const uint8_t* data, size_t blocks) {
  uint32_t w[16];
  for (; blocks > 0; --blocks, data += kSha1BlockLength) {
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(data + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The 80-word schedule lives in a 16-word ring: word t replaces word t - 16. One loop per
    // round function keeps the rounds free of branches.
    auto next = [&w](int t) {
      uint32_t wt = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
      w[t & 15] = wt;
      return wt;
    };
    auto round = [&](uint32_t f, uint32_t k, uint32_t wt) {
      uint32_t temp = Rotl(a, 5) + f + e + k + wt;
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = temp;
    };
    for (int t = 0; t < 16; ++t) round(d ^ (b & (c ^ d)), 0x5A827999, w[t]);
    for (int t = 16; t < 20; ++t) round(d ^ (b & (c ^ d)), 0x5A827999, next(t));
    for (int t = 20; t < 40; ++t) round(b ^ c ^ d, 0x6ED9EBA1, next(t));
    for (int t = 40; t < 60; ++t) round((b & c) | (d & (b | c)), 0x8F1BBCDC, next(t));
    for (int t = 60; t < 80; ++t) round(b ^ c ^ d, 0xCA62C1D6, next(t));
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  WipeSecret(w, sizeof w);
}

void Sha1CompressBlocks(uint32_t h[5], const uint8_t* data, size_t blocks) {
  if (CryptoUseShaInstructions()) {
    Sha1CompressBlocksInstructions(h, data, blocks);
  } else {
    Sha1CompressBlocksPortable(h, data, blocks);
  }
}

void Sha1Begin(vqSha1State* state) {
  state->count[0] = 0;
  state->count[1] = 0;
  state->h[0] = 0x67452301;
  state->h[1] = 0xEFCDAB89;
  state->h[2] = 0x98BADCFE;
  state->h[3] = 0x10325476;
  state->h[4] = 0xC3D2E1F0;
  std::memset(state->buffer, 0, sizeof state->buffer);
}

void Sha1Compress(vqSha1State* state) { Sha1CompressBlocks(state->h, state->buffer, 1); }

void Sha1Update(vqSha1State* state, const uint8_t* data, size_t length) {
  if (length == 0) return;
  size_t used = state->count[0] % kSha1BlockLength;
  AddCount(state, length);
  if (used > 0) {
    size_t take = kSha1BlockLength - used;
    if (take > length) take = length;
    std::memcpy(state->buffer + used, data, take);
    data += take;
    length -= take;
    if (used + take < kSha1BlockLength) return;
    Sha1Compress(state);
  }
  size_t blocks = length / kSha1BlockLength;
  if (blocks > 0) {
    Sha1CompressBlocks(state->h, data, blocks);
    data += blocks * kSha1BlockLength;
    length -= blocks * kSha1BlockLength;
  }
  if (length > 0) std::memcpy(state->buffer, data, length);
}

void Sha1Final(vqSha1State* state, uint8_t digest[kSha1DigestLength]) {
  const uint64_t bits = ((uint64_t{state->count[1]} << 32) | state->count[0]) << 3;
  size_t used = state->count[0] % kSha1BlockLength;
  state->buffer[used++] = 0x80;
  if (used > kSha1BlockLength - 8) {
    std::memset(state->buffer + used, 0, kSha1BlockLength - used);
    Sha1Compress(state);
    used = 0;
  }
  std::memset(state->buffer + used, 0, kSha1BlockLength - 8 - used);
  for (int i = 0; i < 8; ++i) {
    state->buffer[kSha1BlockLength - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  Sha1Compress(state);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<uint8_t>(state->h[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(state->h[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(state->h[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(state->h[i]);
  }
}
