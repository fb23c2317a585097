#include "support/crypto/aes.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/cpu_features.h"

namespace {

class AesTest : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(AesTest);

struct BlockVector {
  const char* source;
  const char* key;
  const char* plaintext;
  const char* ciphertext;
};

// FIPS-197 appendices B and C, and the first two counter blocks of SP 800-38A F.5.1/F.5.5 used as
// plain block-cipher inputs (that document's counter is big-endian; ours is not).
const BlockVector kVectors[] = {
    {"FIPS-197 B", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.5.1 block 1", "2b7e151628aed2a6abf7158809cf4f3c",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "ec8cdf7398607cb0f2d21675ea9ea1e4"},
    {"SP 800-38A F.5.1 block 2", "2b7e151628aed2a6abf7158809cf4f3c",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdff00", "362b7c3c6773516318a077d7fc5073ae"},
};

TEST_P(AesTest, PublishedVectors) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.source);
    Bytes key = FromHex(v.key);
    Bytes in = FromHex(v.plaintext);
    vqAesSchedule schedule;
    ASSERT_EQ(AesSetEncryptKey(key.data(), static_cast<int>(key.size()), &schedule), 1);
    EXPECT_EQ(schedule.rounds, static_cast<int>(key.size() / 4 + 6));
    uint8_t out[16];
    AesEncryptBlock(in.data(), out, schedule);
    EXPECT_EQ(ToHex(out, 16), v.ciphertext);
    // In place.
    AesEncryptBlock(in.data(), in.data(), schedule);
    EXPECT_EQ(ToHex(in), v.ciphertext);
  }
}

TEST(AesKeyTest, LengthInBytesOrBitsAndRefusedLengths) {
  const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const struct {
    int length;
    int rounds;
  } cases[] = {{16, 10}, {128, 10}, {24, 12}, {192, 12}, {32, 14}, {256, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    vqAesSchedule schedule;
    ASSERT_EQ(AesSetEncryptKey(key.data(), c.length, &schedule), 1);
    EXPECT_EQ(schedule.rounds, c.rounds);
  }
  // Bits and bytes give the same schedule.
  vqAesSchedule bytes, bits;
  ASSERT_EQ(AesSetEncryptKey(key.data(), 24, &bytes), 1);
  ASSERT_EQ(AesSetEncryptKey(key.data(), 192, &bits), 1);
  EXPECT_EQ(0, memcmp(bytes.roundKeyBytes, bits.roundKeyBytes, 13 * 16));  // 12 rounds
  EXPECT_EQ(0, memcmp(bytes.slicedRoundKeys, bits.slicedRoundKeys, 13 * 128));

  for (int bad : {0, 8, 20, 31, 64, 512, -16}) {
    SCOPED_TRACE(bad);
    vqAesSchedule schedule;
    schedule.rounds = 99;
    EXPECT_EQ(AesSetEncryptKey(key.data(), bad, &schedule), 0);
    EXPECT_EQ(schedule.rounds, 0);
  }
}

TEST_P(AesTest, RandomKeysMatchOpenSsl) {
  std::mt19937 rng(1234);
  for (size_t keyLength : {16u, 24u, 32u}) {
    for (int trial = 0; trial < 20; ++trial) {
      Bytes key = RandomBytesFrom(rng, keyLength);
      Bytes blocks = RandomBytesFrom(rng, 16 * 9);
      vqAesSchedule schedule;
      ASSERT_EQ(AesSetEncryptKey(key.data(), static_cast<int>(keyLength), &schedule), 1);
      Bytes ours(blocks.size());
      for (size_t b = 0; b < blocks.size(); b += 16) {
        AesEncryptBlock(blocks.data() + b, ours.data() + b, schedule);
      }
      EXPECT_EQ(ToHex(ours), ToHex(RefAesEcb(key, blocks)));
    }
  }
}

// The bulk counter-mode core against single blocks, across a 64-bit wrap of the low counter and
// with a non-zero high half, for every count from 0 to 20 blocks (covering the 8-block batches
// and their remainders).
TEST_P(AesTest, CounterBlocksMatchSingleBlocks) {
  std::mt19937 rng(99);
  for (int keyLength : {16, 24, 32}) {
    Bytes key = RandomBytesFrom(rng, static_cast<size_t>(keyLength));
    vqAesSchedule schedule;
    ASSERT_EQ(AesSetEncryptKey(key.data(), keyLength, &schedule), 1);
    for (uint64_t start : {uint64_t{0}, ~uint64_t{0} - 5}) {
      const uint64_t high = start == 0 ? 0 : 0x0123456789abcdefULL;
      for (size_t blocks = 0; blocks <= 20; ++blocks) {
        Bytes data = RandomBytesFrom(rng, 16 * blocks);
        Bytes expected = data;
        for (size_t b = 0; b < blocks; ++b) {
          uint8_t counter[16], stream[16];
          for (int i = 0; i < 8; ++i) {
            counter[i] = static_cast<uint8_t>((start + 1 + b) >> (8 * i));
            counter[8 + i] = static_cast<uint8_t>(high >> (8 * i));
          }
          AesEncryptBlockPortable(counter, stream, schedule);
          for (int i = 0; i < 16; ++i) expected[16 * b + i] ^= stream[i];
        }
        AesCtrXorBlocks(schedule, start, high, data.data(), blocks);
        ASSERT_EQ(ToHex(data), ToHex(expected)) << "blocks " << blocks << " start " << start;
      }
    }
  }
}

// Under valgrind the key and the data are secret: the portable key expansion and encryption must
// neither branch on them nor look anything up by them (a table indexed by key or state bytes
// leaks them through the cache's timing).
TEST(AesConstantTimeTest, PortablePathNeitherBranchesNorLooksUpBySecretBytes) {
  if (!RunningUnderValgrind()) return RunThisTestUnderValgrind();
  for (int keyLength : {16, 24, 32}) {
    SCOPED_TRACE(keyLength);
    uint8_t key[32];
    uint8_t data[16 * 11];
    for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 13);
    MarkSecret(key, sizeof key);
    MarkSecret(data, sizeof data);
    vqAesSchedule schedule;
    ASSERT_EQ(AesSetEncryptKey(key, keyLength, &schedule), 1);
    AesEncryptBlockPortable(data, data, schedule);
    AesCtrXorBlocksPortable(schedule, 5, 0, data, 11);  // a batch of eight and a remainder
  }
}

}  // namespace
