#include "support/crypto/aes_bitsliced.h"

#include <gtest/gtest.h>

#include <ostream>

#include "crypto_helper.h"
#include "support/crypto/aes_sbox_circuit.h"
#include "support/crypto/cpu_features.h"

namespace {

// FIPS-197, figure 7: S(x) for x = 0x00 .. 0xFF.
const char kFips197Sbox[] =
    "637c777bf26b6fc53001672bfed7ab76ca82c97dfa5947f0add4a2af9ca472c0"
    "b7fd9326363ff7cc34a5e5f171d8311504c723c31896059a071280e2eb27b275"
    "09832c1a1b6e5aa0523bd6b329e32f8453d100ed20fcb15b6acbbe394a4c58cf"
    "d0efaafb434d338545f9027f503c9fa851a3408f929d38f5bcb6da2110fff3d2"
    "cd0c13ec5f974417c4a77e3d645d197360814fdc222a908846eeb814de5e0bdb"
    "e0323a0a4906245cc2d3ac629195e479e7c8376d8dd54ea96c56f4ea657aae08"
    "ba78252e1ca6b4c6e8dd741f4bbd8b8a703eb5664803f60e613557b986c11d9e"
    "e1f8981169d98e949b1e87e9ce5528df8ca1890dbfe6426841992d0fb054bb16";

// Every byte through the circuit, 32 at a time (one per bit of a 32-bit plane).
TEST(AesSboxCircuitTest, EveryByteMatchesTheFips197Table) {
  const Bytes sbox = FromHex(kFips197Sbox);
  ASSERT_EQ(sbox.size(), 256u);
  for (unsigned first = 0; first < 256; first += 32) {
    uint32_t planes[8] = {};
    for (unsigned k = 0; k < 32; ++k) {
      for (int i = 0; i < 8; ++i) planes[i] |= (((first + k) >> i) & 1u) << k;
    }
    aes_circuit::SubBytesWithoutConstant(planes);
    for (unsigned k = 0; k < 32; ++k) {
      unsigned out = 0;
      for (int i = 0; i < 8; ++i) out |= ((planes[i] >> k) & 1u) << i;
      EXPECT_EQ(out ^ 0x63, sbox[first + k]) << "S(" << first + k << ")";
    }
  }
}

// The two compilations of the bit-sliced core, called directly: the portable path of aes.h takes
// only the one this processor favours.
struct BitslicedVariant {
  const char* name;
  bool needsByteShuffle;
  void (*encryptBlocks)(const vqAesSchedule&, const uint8_t*, uint8_t*, size_t);
  void (*ctrXorBlocks)(const vqAesSchedule&, uint64_t, uint64_t, uint8_t*, size_t);
};

// A case shows the variant's name, never the bytes of its pointers (which differ in every build).
void PrintTo(const BitslicedVariant& variant, std::ostream* out) { *out << variant.name; }

const BitslicedVariant kAesBitslicedVariants[] = {
    {"Generic", false, aes_bitsliced_generic::EncryptBlocks, aes_bitsliced_generic::CtrXorBlocks},
    {"Ssse3", true, aes_bitsliced_ssse3::EncryptBlocks, aes_bitsliced_ssse3::CtrXorBlocks},
};

class AesBitslicedTest : public testing::TestWithParam<BitslicedVariant> {
 protected:
  void SetUp() override {
    if (GetParam().needsByteShuffle && !CryptoUseByteShuffle()) {
      GTEST_SKIP() << "no SSSE3 on this processor";
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, AesBitslicedTest, testing::ValuesIn(kAesBitslicedVariants),
                         [](const testing::TestParamInfo<BitslicedVariant>& info) {
                           return std::string(info.param.name);
                         });

vqAesSchedule BitslicedScheduleFor(const Bytes& key) {
  vqAesSchedule schedule;
  EXPECT_EQ(AesSetEncryptKey(key.data(), static_cast<int>(key.size()), &schedule), 1);
  return schedule;
}

// FIPS-197 appendix C (one key of each length), each plaintext repeated 17 times so that it
// passes through every position of two full batches and a batch of one; in place and not.
TEST_P(AesBitslicedTest, PublishedVectorsInEveryBatchPosition) {
  const struct {
    const char* key;
    const char* ciphertext;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plaintext = FromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const vqAesSchedule schedule = BitslicedScheduleFor(FromHex(c.key));
    Bytes in;
    for (int k = 0; k < 17; ++k) in.insert(in.end(), plaintext.begin(), plaintext.end());
    Bytes out(in.size());
    GetParam().encryptBlocks(schedule, in.data(), out.data(), 17);
    GetParam().encryptBlocks(schedule, in.data(), in.data(), 17);
    for (size_t k = 0; k < 17; ++k) {
      EXPECT_EQ(ToHex(out.data() + 16 * k, 16), c.ciphertext) << "block " << k;
      EXPECT_EQ(ToHex(in.data() + 16 * k, 16), c.ciphertext) << "in place, block " << k;
    }
  }
}

// Counter mode against OpenSSL's AES over the same counter blocks, for every count from 0 to 20
// blocks (batches of eight and every remainder), from counter 0 and across the 64-bit wrap of the
// low half with a non-zero high half.
TEST_P(AesBitslicedTest, CounterBlocksMatchOpenSsl) {
  std::mt19937 rng(17);
  for (size_t keyLength : {16u, 24u, 32u}) {
    const Bytes key = RandomBytesFrom(rng, keyLength);
    const vqAesSchedule schedule = BitslicedScheduleFor(key);
    for (uint64_t start : {uint64_t{0}, ~uint64_t{0} - 5}) {
      const uint64_t high = start == 0 ? 0 : 0x0123456789abcdefULL;
      for (size_t blocks = 0; blocks <= 20; ++blocks) {
        Bytes counters(16 * blocks);
        for (size_t b = 0; b < blocks; ++b) {
          for (int i = 0; i < 8; ++i) {
            counters[16 * b + i] = static_cast<uint8_t>((start + 1 + b) >> (8 * i));
            counters[16 * b + 8 + i] = static_cast<uint8_t>(high >> (8 * i));
          }
        }
        const Bytes stream = RefAesEcb(key, counters);
        Bytes data = RandomBytesFrom(rng, 16 * blocks);
        Bytes expected = data;
        for (size_t i = 0; i < data.size(); ++i) expected[i] ^= stream[i];
        GetParam().ctrXorBlocks(schedule, start, high, data.data(), blocks);
        ASSERT_EQ(ToHex(data), ToHex(expected))
            << "key " << keyLength << " blocks " << blocks << " start " << start;
      }
    }
  }
}

// Under valgrind the key and the data are secret; neither compilation may branch on them or use
// them in an address.
TEST_P(AesBitslicedTest, NeitherBranchesNorLooksUpBySecretBytes) {
  if (!RunningUnderValgrind()) return RunThisTestUnderValgrind();
  uint8_t key[32];
  uint8_t data[16 * 11];
  for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 13);
  MarkSecret(key, sizeof key);
  MarkSecret(data, sizeof data);
  vqAesSchedule schedule;
  ASSERT_EQ(AesSetEncryptKey(key, 32, &schedule), 1);
  GetParam().encryptBlocks(schedule, data, data, 3);
  GetParam().ctrXorBlocks(schedule, 5, 0, data, 11);
}

}  // namespace
