/*
 * Computes HMAC-SHA1 in two ways. The streaming way takes HmacSha1Begin, the key in one or more
 * pieces, then the data, then HmacSha1End; keyLength records both how much key has arrived and
 * whether the key is closed. The other way runs the key through HmacSha1PrepareKey once and keeps
 * two SHA-1 chaining values, from which HmacSha1Of20 makes each tag with two block compressions.
 */
#include "support/crypto/hmac_sha1.h"

#include <cstring>

#include "support/platform/wipe_secret.h"

namespace {

constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

// Closes the key; runs at the first data, or at the end when there was no data. A keyLength above
// 64 means that the key is in the running hash and not in keyBlock, so its digest becomes the key.
void StartInner(vqHmacSha1State* state) {
  if (state->keyLength > static_cast<int32_t>(kSha1BlockLength)) {
    uint8_t digest[kSha1DigestLength];
    Sha1Final(&state->sha, digest);
    std::memcpy(state->keyBlock, digest, sizeof digest);
    std::memset(state->keyBlock + sizeof digest, 0, kSha1BlockLength - sizeof digest);
    WipeSecret(digest, sizeof digest);
  } else {
    std::memset(state->keyBlock + state->keyLength, 0, kSha1BlockLength - state->keyLength);
  }
  for (uint8_t& b : state->keyBlock) b ^= kInnerPad;
  Sha1Begin(&state->sha);
  Sha1Update(&state->sha, state->keyBlock, kSha1BlockLength);
  // From here on HmacSha1Key returns -1, since the padded key is already hashed.
  state->keyLength = kHmacInnerStarted;
}

void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The one-block message "20 bytes, then padding" after a 64-byte pad block: 84 bytes = 672 bits.
void FillDigestBlock(uint8_t block[kSha1BlockLength]) {
  std::memset(block + kSha1DigestLength, 0, kSha1BlockLength - kSha1DigestLength);
  block[kSha1DigestLength] = 0x80;
  // The bit length is stored big-endian: 672 is 0x02A0, so the last two bytes are 0x02 and 0xA0.
  block[kSha1BlockLength - 2] = static_cast<uint8_t>((672 >> 8) & 0xFF);
  block[kSha1BlockLength - 1] = static_cast<uint8_t>(672 & 0xFF);
}

}  // namespace

void HmacSha1Begin(vqHmacSha1State* state) { std::memset(state, 0, sizeof *state); }

int HmacSha1Key(const uint8_t* key, size_t length, vqHmacSha1State* state) {
  if (state->keyLength == kHmacInnerStarted) return -1;
  if (length == 0) return 0;
  const size_t have = static_cast<size_t>(state->keyLength);
  // A key of exactly 64 bytes is still kept as it is; hashing it would give a different tag.
  if (have + length <= kSha1BlockLength) {
    std::memcpy(state->keyBlock + have, key, length);
    state->keyLength = static_cast<int32_t>(have + length);
    return 0;
  }
  // Pieces of 40 and 30 bytes make 70: the 40 kept bytes are hashed first, then the 30, and
  // keyLength becomes 65. A further piece finds 65 here and is only added to the hash.
  if (have <= kSha1BlockLength) {
    // The key just grew past one block: from now on it is hashed, starting with what was kept.
    Sha1Begin(&state->sha);
    Sha1Update(&state->sha, state->keyBlock, have);
    WipeSecret(state->keyBlock, sizeof state->keyBlock);
  }
  Sha1Update(&state->sha, key, length);
  state->keyLength = static_cast<int32_t>(kSha1BlockLength + 1);
  return 0;
}

void HmacSha1Data(const uint8_t* data, size_t length, vqHmacSha1State* state) {
  if (state->keyLength != kHmacInnerStarted) StartInner(state);
  Sha1Update(&state->sha, data, length);
}

int HmacSha1End(uint8_t* output, int outputLength, vqHmacSha1State* state) {
  if (state->keyLength != kHmacInnerStarted) StartInner(state);
  uint8_t digest[kSha1DigestLength];
  Sha1Final(&state->sha, digest);
  // Turns the inner pad into the outer one without the plain key: a key byte 0x01 is held as 0x37,
  // and 0x37 ^ 0x6A is 0x5D, which equals 0x01 ^ 0x5C.
  for (uint8_t& b : state->keyBlock) b ^= kInnerPad ^ kOuterPad;
  Sha1Begin(&state->sha);
  Sha1Update(&state->sha, state->keyBlock, kSha1BlockLength);
  Sha1Update(&state->sha, digest, sizeof digest);
  Sha1Final(&state->sha, digest);
  int count = outputLength < 0 ? 0 : outputLength;
  // Asking for 10 bytes yields the first 10 of the digest; asking for more than 20 yields 20, so
  // the caller must use the returned count.
  if (count > static_cast<int>(kSha1DigestLength)) count = kSha1DigestLength;
  std::memcpy(output, digest, static_cast<size_t>(count));
  WipeSecret(digest, sizeof digest);
  WipeSecret(state, sizeof *state);
  return count;
}

void HmacSha1PrepareKey(const uint8_t* key, size_t length, vqHmacSha1Pads* pads) {
  uint8_t block[kSha1BlockLength] = {};
  if (length > kSha1BlockLength) {
    vqSha1State sha;
    Sha1Begin(&sha);
    Sha1Update(&sha, key, length);
    // Fills the first 20 bytes; the other 44 stay zero from the initialiser, as the padded key
    // needs.
    Sha1Final(&sha, block);
    WipeSecret(&sha, sizeof sha);
  } else if (length > 0) {
    std::memcpy(block, key, length);
  }
  vqSha1State initial;
  Sha1Begin(&initial);
  for (uint8_t& b : block) b ^= kInnerPad;
  // The pad block is compressed without SHA-1's final padding, so hashing can resume from this
  // value.
  std::memcpy(pads->inner, initial.h, sizeof pads->inner);
  Sha1CompressBlocks(pads->inner, block, 1);
  for (uint8_t& b : block) b ^= kInnerPad ^ kOuterPad;
  std::memcpy(pads->outer, initial.h, sizeof pads->outer);
  Sha1CompressBlocks(pads->outer, block, 1);
  WipeSecret(block, sizeof block);
}

void HmacSha1Of20(const vqHmacSha1Pads& pads, const uint8_t message[kSha1DigestLength],
                  uint8_t mac[kSha1DigestLength]) {
  uint8_t block[kSha1BlockLength];
  uint32_t h[5];
  std::memcpy(block, message, kSha1DigestLength);
  FillDigestBlock(block);
  std::memcpy(h, pads.inner, sizeof h);
  Sha1CompressBlocks(h, block, 1);
  // Replaces just the 20 message bytes. The padding behind them stays valid, because the inner
  // digest has the same length and also follows a 64-byte pad block.
  for (int i = 0; i < 5; ++i) StoreBe32(block + 4 * i, h[i]);
  std::memcpy(h, pads.outer, sizeof h);
  Sha1CompressBlocks(h, block, 1);
  for (int i = 0; i < 5; ++i) StoreBe32(mac + 4 * i, h[i]);
  WipeSecret(block, sizeof block);
  WipeSecret(h, sizeof h);
}
