/*
 * Turns a byte stream into a SHA-1 digest: Sha1Begin, then Sha1Update as often as needed, then
 * Sha1Final, all on the caller's vqSha1State. Whole blocks are compressed straight from the input;
 * only a partial block waits in the state's buffer. Both ways lead to Sha1CompressBlocks, which
 * chooses the implementation at each call.
 */
#include "support/crypto/sha1.h"

#include <cstring>

#include "support/crypto/cpu_features.h"
#include "support/crypto/sha1_portable.h"

namespace {

void AddCount(vqSha1State* state, size_t length) {
  uint64_t count = (uint64_t{state->count[1]} << 32) | state->count[0];
  count += length;
  state->count[0] = static_cast<uint32_t>(count);
  state->count[1] = static_cast<uint32_t>(count >> 32);
}

}  // namespace

void Sha1CompressBlocksPortable(uint32_t h[5], const uint8_t* data, size_t blocks) {
  if (CryptoUseByteShuffle()) {
    sha1_portable_ssse3::CompressBlocks(h, data, blocks);
  } else {
    sha1_portable_generic::CompressBlocks(h, data, blocks);
  }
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
  // Must be read before AddCount moves the count. The low word is enough, because 64 divides 2^32.
  size_t used = state->count[0] % kSha1BlockLength;
  AddCount(state, length);
  if (used > 0) {
    size_t take = kSha1BlockLength - used;
    if (take > length) take = length;
    std::memcpy(state->buffer + used, data, take);
    data += take;
    length -= take;
    // With 60 bytes waiting, 3 more make 63 and stay buffered; of 10 more, 4 complete the block
    // and 6 go on below.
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
  // There is room for this byte: Sha1Update compresses a full buffer at once, so used is at most
  // 63 here.
  state->buffer[used++] = 0x80;
  // The last 8 bytes belong to the length. After 55 waiting bytes used is 56 and one block
  // suffices; after 56 it is 57, and the length moves to a second block.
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
