/*
 * Checks a streaming HMAC-SHA1 against fixed vectors and a reference implementation. One state
 * object carries each computation in a set order: begin, then key pieces, then data pieces, then
 * end, which writes the MAC and returns its length. Once data has gone in, the key is closed. The
 * last test takes the second route, where a key is turned into pads first and a 20-byte message is
 * authenticated from them.
 */
#include "support/crypto/hmac_sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto_helper.h"

namespace {

class HmacSha1Test : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(HmacSha1Test);

// Runs one whole computation with key and data each in a single piece. The hex covers just the
// count that HmacSha1End returned, so a wrong length shows up as a digest mismatch too.
std::string Mac(const Bytes& key, const Bytes& data, int outputLength = 20) {
  vqHmacSha1State state;
  HmacSha1Begin(&state);
  EXPECT_EQ(HmacSha1Key(key.data(), key.size(), &state), 0);
  HmacSha1Data(data.data(), data.size(), &state);
  uint8_t out[32] = {};
  int n = HmacSha1End(out, outputLength, &state);
  return ToHex(out, static_cast<size_t>(n));
}

// RFC 2202, section 3. Cases 6 and 7 use an 80-byte key, which is hashed first.
TEST_P(HmacSha1Test, Rfc2202) {
  const struct {
    int number;
    Bytes key;
    Bytes data;
    const char* digest;
  } cases[] = {
      {1, Bytes(20, 0x0b), FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {2, FromText("Jefe"), FromText("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {3, Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {4, FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {5, Bytes(20, 0x0c), FromText("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {6, Bytes(80, 0xaa), FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {7, Bytes(80, 0xaa),
       FromText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Mac(c.key, c.data), c.digest);
  }
  // Case 5's 96-bit truncation.
  EXPECT_EQ(Mac(cases[4].key, cases[4].data, 12), "4c1a03424b55e07fe7f27be1");
}

// Keys around the 64-byte block edge given in pieces, data in pieces, against OpenSSL.
TEST_P(HmacSha1Test, KeyAndDataInPiecesMatchOpenSsl) {
  std::mt19937 rng(5);
  for (size_t keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 80u, 130u}) {
    Bytes key = RandomBytesFrom(rng, keyLength);
    Bytes data = RandomBytesFrom(rng, 150);
    const std::string expected = ToHex(RefHmacSha1(key, data));
    // Settles the one-piece result first, so a failure in the loop below points at the splitting
    // and not at the key length.
    ASSERT_EQ(Mac(key, data), expected) << "key " << keyLength;
    for (size_t piece : {1u, 7u, 33u, 64u}) {
      SCOPED_TRACE(testing::Message() << "key " << keyLength << " piece " << piece);
      vqHmacSha1State state;
      HmacSha1Begin(&state);
      // With an empty key this loop makes no HmacSha1Key call at all, so data must also be
      // accepted straight after HmacSha1Begin and give the empty-key MAC.
      for (size_t at = 0; at < key.size(); at += piece) {
        size_t n = std::min(piece, key.size() - at);
        ASSERT_EQ(HmacSha1Key(key.data() + at, n, &state), 0);
      }
      for (size_t at = 0; at < data.size(); at += piece) {
        HmacSha1Data(data.data() + at, std::min(piece, data.size() - at), &state);
      }
      uint8_t out[20];
      ASSERT_EQ(HmacSha1End(out, 20, &state), 20);
      EXPECT_EQ(ToHex(out, 20), expected);
    }
  }
}

TEST_P(HmacSha1Test, KeyAfterDataIsRefusedAndChangesNothing) {
  const Bytes key = FromText("Jefe");
  const Bytes data = FromText("what do ya want for nothing?");
  vqHmacSha1State state;
  HmacSha1Begin(&state);
  ASSERT_EQ(HmacSha1Key(key.data(), key.size(), &state), 0);
  // The first 10 of 28 bytes close the key. The refused call must leave the running hash alone, or
  // the other 18 bytes would not complete the digest of RFC case 2.
  HmacSha1Data(data.data(), 10, &state);
  EXPECT_EQ(HmacSha1Key(key.data(), key.size(), &state), -1);
  HmacSha1Data(data.data() + 10, data.size() - 10, &state);
  uint8_t out[20];
  HmacSha1End(out, 20, &state);
  EXPECT_EQ(ToHex(out, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST_P(HmacSha1Test, OutputLengthIsClampedAndEmptyMessageWorks) {
  const Bytes key = FromText("Jefe");
  const std::string full = ToHex(RefHmacSha1(key, {}));
  const struct {
    int asked;
    int written;
  } cases[] = {{0, 0}, {-5, 0}, {10, 10}, {20, 20}, {21, 20}, {1000, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    vqHmacSha1State state;
    HmacSha1Begin(&state);
    ASSERT_EQ(HmacSha1Key(key.data(), key.size(), &state), 0);
    uint8_t out[32];
    // The marker fill makes a stray write visible: asking for 1000 must write 20 bytes and leave
    // out[20] at 0xEE.
    memset(out, 0xEE, sizeof out);
    ASSERT_EQ(HmacSha1End(out, c.asked, &state), c.written);
    // Two hex digits per byte: 10 bytes written are compared with the first 20 characters.
    EXPECT_EQ(ToHex(out, static_cast<size_t>(c.written)), full.substr(0, 2 * c.written));
    EXPECT_EQ(out[c.written], 0xEE) << "wrote past the clamped length";
  }
}

TEST_P(HmacSha1Test, PreparedPadsEqualTheFullMac) {
  std::mt19937 rng(8);
  // 64 fills the hash block exactly, while 65 and 128 exceed it and so take the path that hashes
  // the key first.
  for (size_t keyLength : {0u, 8u, 64u, 65u, 128u}) {
    Bytes key = RandomBytesFrom(rng, keyLength);
    Bytes message = RandomBytesFrom(rng, 20);
    vqHmacSha1Pads pads;
    HmacSha1PrepareKey(key.data(), key.size(), &pads);
    uint8_t mac[20];
    HmacSha1Of20(pads, message.data(), mac);
    EXPECT_EQ(ToHex(mac, 20), ToHex(RefHmacSha1(key, message))) << "key " << keyLength;
  }
}

}  // namespace
