#include "support/crypto/aes_ctr.h"

namespace {

uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void StoreLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void NextKeystreamBlock(CipherContext* context) {
  for (int i = 0; i < 8; ++i) {
    if (++context->counter[i] != 0) break;
  }
  AesEncryptBlock(context->counter, context->keystream, context->aes);
  context->position = 0;
}

}  // namespace

void AesCtrCrypt(uint8_t* data, size_t length, CipherContext* context) {
  // Finish the keystream block in use.
  while (length > 0 && context->position < kAesBlockSize) {
    *data++ ^= context->keystream[context->position++];
    --length;
  }
  // Whole blocks: many counter blocks at a time, which the AES instructions pipeline.
  const size_t blocks = length / kAesBlockSize;
  if (blocks > 0) {
    const uint64_t low = LoadLe64(context->counter);
    const uint64_t high = LoadLe64(context->counter + 8);
    AesCtrXorBlocks(context->aes, low, high, data, blocks);
    StoreLe64(context->counter, low + blocks);
    data += blocks * kAesBlockSize;
    length -= blocks * kAesBlockSize;
  }
  // The tail opens a fresh keystream block and keeps the rest of it for the next call.
  if (length > 0) {
    NextKeystreamBlock(context);
    while (length > 0) {
      *data++ ^= context->keystream[context->position++];
      --length;
    }
  }
}
