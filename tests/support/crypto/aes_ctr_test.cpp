#include "support/crypto/aes_ctr.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/cipher_context.h"

namespace {

class AesCtrTest : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(AesCtrTest);

// A context keyed straight from derived bytes: AES key = derived[0..K-1].
CipherContext ContextFor(int mode, const Bytes& derived) {
  CipherContext context;
  uint8_t verifier[2];
  EXPECT_EQ(CipherInitFromKey(mode, verifier, &context, derived.data()),
            vqCipherInitResult::kOk);
  return context;
}

Bytes CounterBlock(uint64_t value) {
  Bytes block(16, 0);
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(value >> (8 * i));
  return block;
}

TEST_P(AesCtrTest, KeystreamIsAesOfLittleEndianCountersFromOne) {
  std::mt19937 rng(3);
  for (int mode = 1; mode <= 3; ++mode) {
    Bytes derived = RandomBytesFrom(rng, 66);
    Bytes key(derived.begin(), derived.begin() + CipherKeyLength(mode));
    for (size_t length : {0u, 1u, 16u, 17u, 127u, 128u, 129u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " length " << length);
      CipherContext context = ContextFor(mode, derived);
      Bytes data(length, 0);
      AesCtrCrypt(data.data(), data.size(), &context);
      EXPECT_EQ(ToHex(data), ToHex(RefCtrKeystream(key, length)));
    }
  }
}

// One message in pieces of 1, 7 and 100 bytes (and a mixed pattern) gives the one-piece result:
// the keystream position carries over between calls, on the byte path and the block path alike.
TEST_P(AesCtrTest, PiecesEqualOnePiece) {
  std::mt19937 rng(4);
  Bytes derived = RandomBytesFrom(rng, 66);
  const Bytes message = RandomBytesFrom(rng, 1000);
  CipherContext whole = ContextFor(3, derived);
  Bytes expected = message;
  AesCtrCrypt(expected.data(), expected.size(), &whole);

  const std::vector<std::vector<size_t>> patterns = {{1}, {7}, {100}, {3, 29, 16, 1, 200, 15}};
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern.size() == 1 ? pattern[0] : 0);
    CipherContext context = ContextFor(3, derived);
    Bytes data = message;
    size_t at = 0, i = 0;
    while (at < data.size()) {
      size_t n = std::min(pattern[i++ % pattern.size()], data.size() - at);
      AesCtrCrypt(data.data() + at, n, &context);
      at += n;
    }
    EXPECT_EQ(ToHex(data), ToHex(expected));
  }
}

// The counter carries from byte to byte only while the incremented byte wraps to 0, and never
// past byte 7: counters are set just before each carry and the keystream checked block by block.
TEST_P(AesCtrTest, CounterCarriesAcrossBytes) {
  std::mt19937 rng(6);
  Bytes derived = RandomBytesFrom(rng, 34);
  Bytes key(derived.begin(), derived.begin() + 16);
  const struct {
    const char* name;
    uint64_t before;  // counter value before the first increment
  } cases[] = {
      {"byte 0 to 1", 0xFE},
      {"bytes 0-1 to 2", 0xFFFE},
      {"bytes 0-6 to 7", 0x00FFFFFFFFFFFFFEull},
      {"wrap at byte 7, bytes 8-15 untouched", 0xFFFFFFFFFFFFFFFEull},
  };
  for (bool bytewise : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (bytewise ? " bytewise" : " blocks"));
      CipherContext context = ContextFor(1, derived);
      Bytes start = CounterBlock(c.before);
      memcpy(context.counter, start.data(), 16);
      Bytes data(64, 0);  // four blocks: values before+1 .. before+4
      if (bytewise) {
        for (auto& b : data) AesCtrCrypt(&b, 1, &context);
      } else {
        AesCtrCrypt(data.data(), data.size(), &context);
      }
      Bytes counters;
      for (uint64_t k = 1; k <= 4; ++k) {
        Bytes block = CounterBlock(c.before + k);  // wraps modulo 2^64 like the context
        counters.insert(counters.end(), block.begin(), block.end());
      }
      EXPECT_EQ(ToHex(data), ToHex(RefAesEcb(key, counters)));
      EXPECT_EQ(ToHex(context.counter, 16), ToHex(CounterBlock(c.before + 4)));
    }
  }
}

}  // namespace
