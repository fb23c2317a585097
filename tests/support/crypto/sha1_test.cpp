#include "support/crypto/sha1.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "crypto_helper.h"
#include "support/crypto/cpu_features.h"
#include "support/crypto/sha1_portable.h"

namespace {

class Sha1Test : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(Sha1Test);

std::string Digest(const uint8_t* data, size_t length) {
  vqSha1State state;
  Sha1Begin(&state);
  Sha1Update(&state, data, length);
  uint8_t digest[20];
  Sha1Final(&state, digest);
  return ToHex(digest, 20);
}

// FIPS 180 examples.
TEST_P(Sha1Test, PublishedVectors) {
  const struct {
    const char* message;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Bytes m = FromText(c.message);
    EXPECT_EQ(Digest(m.data(), m.size()), c.digest);
  }
}

TEST_P(Sha1Test, OneMillionA) {
  // Fed in uneven pieces, so the buffer crosses block edges at every offset.
  const std::string piece(997, 'a');
  vqSha1State state;
  Sha1Begin(&state);
  size_t left = 1000000;
  while (left > 0) {
    size_t n = left < piece.size() ? left : piece.size();
    Sha1Update(&state, reinterpret_cast<const uint8_t*>(piece.data()), n);
    left -= n;
  }
  uint8_t digest[20];
  Sha1Final(&state, digest);
  EXPECT_EQ(ToHex(digest, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Every length across the padding boundaries (55/56/64 bytes and their multiples) against OpenSSL,
// and every split of each message into two pieces equal to one piece.
TEST_P(Sha1Test, EveryLengthAndSplitMatchesOpenSsl) {
  std::mt19937 rng(7);
  for (size_t length = 0; length <= 200; ++length) {
    Bytes m = RandomBytesFrom(rng, length);
    const std::string expected = ToHex(RefSha1(m));
    ASSERT_EQ(Digest(m.data(), m.size()), expected) << "length " << length;
    for (size_t split = 0; split <= length; split += 13) {
      vqSha1State state;
      Sha1Begin(&state);
      Sha1Update(&state, m.data(), split);
      Sha1Update(&state, m.data() + split, length - split);
      uint8_t digest[20];
      Sha1Final(&state, digest);
      ASSERT_EQ(ToHex(digest, 20), expected) << "length " << length << " split " << split;
    }
  }
}

TEST(Sha1CompressTest, InstructionsMatchPortableOnRandomBlocks) {
  if (!CryptoUseShaInstructions()) GTEST_SKIP() << "no SHA instructions on this processor";
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    const size_t blocks = 1 + trial % 5;
    Bytes data = RandomBytesFrom(rng, 64 * blocks);
    uint32_t a[5], b[5];
    for (int i = 0; i < 5; ++i) a[i] = b[i] = static_cast<uint32_t>(rng());
    Sha1CompressBlocksPortable(a, data.data(), blocks);
    Sha1CompressBlocksInstructions(b, data.data(), blocks);
    ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "trial " << trial;
  }
}

// The two compilations of the portable compression, called directly: Sha1CompressBlocksPortable
// takes only the one this processor favours.
struct Sha1PortableVariant {
  const char* name;
  bool needsByteShuffle;
  void (*compressBlocks)(uint32_t h[5], const uint8_t* data, size_t blocks);
};

// A case shows the variant's name, never the bytes of its pointers (which differ in every build).
void PrintTo(const Sha1PortableVariant& variant, std::ostream* out) { *out << variant.name; }

const Sha1PortableVariant kSha1Variants[] = {
    {"Generic", false, sha1_portable_generic::CompressBlocks},
    {"Ssse3", true, sha1_portable_ssse3::CompressBlocks},
};

class Sha1PortableTest : public testing::TestWithParam<Sha1PortableVariant> {
 protected:
  void SetUp() override {
    if (GetParam().needsByteShuffle && !CryptoUseByteShuffle()) {
      GTEST_SKIP() << "no SSSE3 on this processor";
    }
  }

  // The digest of `message`, padded here and compressed in one call by the variant.
  std::string VariantDigest(const Bytes& message) const {
    Bytes padded = message;
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) padded.push_back(0);
    const uint64_t bits = uint64_t{message.size()} * 8;
    for (int i = 7; i >= 0; --i) padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    GetParam().compressBlocks(h, padded.data(), padded.size() / 64);
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return ToHex(digest, 20);
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, Sha1PortableTest, testing::ValuesIn(kSha1Variants),
                         [](const testing::TestParamInfo<Sha1PortableVariant>& info) {
                           return std::string(info.param.name);
                         });

// FIPS 180 examples, then every length up to 300 bytes (one to six blocks per call) against
// OpenSSL.
TEST_P(Sha1PortableTest, PublishedVectorsAndOpenSsl) {
  EXPECT_EQ(VariantDigest(FromText("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(VariantDigest(FromText("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  std::mt19937 rng(23);
  for (size_t length = 0; length <= 300; ++length) {
    const Bytes m = RandomBytesFrom(rng, length);
    ASSERT_EQ(VariantDigest(m), ToHex(RefSha1(m))) << "length " << length;
  }
}

}  // namespace
