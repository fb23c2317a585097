/*
 * Checks the file cipher against a separate construction of the same scheme, and checks that
 * refused setups leave their outputs alone. A context is set up from a password and salt, or
 * straight from derived bytes, is then fed the data through CipherEncrypt or CipherDecrypt, and is
 * closed by CipherFinish, which gives a ten-byte tag. The keystream position and the running MAC
 * live in the context, so pieces must be passed in message order, and sealing and opening each
 * need a context of their own.
 */
#include "support/crypto/cipher_context.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/cipher_error.h"

namespace {

class CipherContextTest : public CryptoPathTest {};
INSTANTIATE_CRYPTO_PATHS(CipherContextTest);

// The ciphertext is as long as the data, since counter mode needs no padding; the verifier is 2
// bytes and the tag 10.
struct Sealed {
  Bytes verifier, ciphertext, tag;
};

// Seals data in steps of piece bytes, the last one cut to what is left: 300 bytes in steps of 7
// make 42 full pieces and one of 6. piece must not be 0 unless data is empty, or the loop would
// never end.
Sealed SealWithContext(int mode, const Bytes& password, const Bytes& salt, const Bytes& data,
                       size_t piece) {
  CipherContext context;
  Sealed out;
  out.verifier.resize(2);
  EXPECT_EQ(CipherInit(mode, password.data(), password.size(), salt.data(), out.verifier.data(),
                       &context),
            vqCipherInitResult::kOk);
  out.ciphertext = data;
  for (size_t at = 0; at < data.size(); at += piece) {
    CipherEncrypt(out.ciphertext.data() + at, std::min(piece, data.size() - at), &context);
  }
  out.tag.resize(10);
  EXPECT_EQ(CipherFinish(out.tag.data(), &context), 10);
  return out;
}

// Ciphertext and tag equal an independent build of the scheme from OpenSSL's PBKDF2, AES-ECB over
// the counter blocks and HMAC, for all three modes; pieces of 1, 7 and 100 bytes change nothing;
// deciphering in pieces restores the data with the same tag.
TEST_P(CipherContextTest, MatchesOpenSslSchemeInAllModesAndPieces) {
  std::mt19937 rng(10);
  for (int mode = 1; mode <= 3; ++mode) {
    // Gives 8 to 128 bytes, 128 being the longest password that CipherInit accepts.
    Bytes password = RandomBytesFrom(rng, 8 + rng() % 121);
    Bytes salt = RandomBytesFrom(rng, CipherSaltLength(mode));
    Bytes data = RandomBytesFrom(rng, 300 + rng() % 200);
    RefSealed ref = RefSeal(mode, password, salt, data);
    for (size_t piece : {data.size(), size_t{1}, size_t{7}, size_t{100}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " piece " << piece);
      Sealed ours = SealWithContext(mode, password, salt, data, piece);
      EXPECT_EQ(ToHex(ours.verifier), ToHex(ref.verifier));
      EXPECT_EQ(ToHex(ours.ciphertext), ToHex(ref.ciphertext));
      EXPECT_EQ(ToHex(ours.tag), ToHex(ref.tag));

      // A fresh context, because the one used for sealing has moved on through the keystream and
      // been finished.
      CipherContext context;
      uint8_t verifier[2];
      ASSERT_EQ(CipherInit(mode, password.data(), password.size(), salt.data(), verifier, &context),
                vqCipherInitResult::kOk);
      Bytes plain = ours.ciphertext;
      for (size_t at = 0; at < plain.size(); at += piece) {
        CipherDecrypt(plain.data() + at, std::min(piece, plain.size() - at), &context);
      }
      uint8_t tag[10];
      CipherFinish(tag, &context);
      EXPECT_EQ(ToHex(plain), ToHex(data));
      // Equal tags mean that CipherDecrypt feeds the MAC with the ciphertext, which it must do
      // before overwriting those bytes with plain data.
      EXPECT_EQ(ToHex(tag, 10), ToHex(ref.tag));
    }
  }
}

// The derived bytes are AES key, HMAC key, verifier in that order (mode 1: 16 + 16 + 2, mode 3:
// 32 + 32 + 2), and a context made from them alone behaves like one made from the password.
TEST_P(CipherContextTest, DerivedBytesLayoutAndInitFromKey) {
  const Bytes password = FromText("correct horse battery");
  std::mt19937 rng(12);
  for (int mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    Bytes salt = RandomBytesFrom(rng, CipherSaltLength(mode));
    const size_t k = CipherKeyLength(mode);
    Bytes expected = RefPbkdf2(password, salt, 1000, 2 * k + 2);

    CipherContext keyed;
    uint8_t verifier[2];
    // Sized for mode 3, the largest layout, and filled with a marker so that a write past the
    // derived bytes shows.
    Bytes derived(66, 0xAB);
    ASSERT_EQ(CipherInitKeyOut(mode, password.data(), password.size(), salt.data(), verifier,
                               &keyed, derived.data()),
              vqCipherError::kOk);
    EXPECT_EQ(ToHex(derived.data(), 2 * k + 2), ToHex(expected));
    // What remains is 66 - (2k + 2) = 64 - 2k bytes: 32 in mode 1 and none in mode 3.
    EXPECT_EQ(Bytes(derived.begin() + 2 * k + 2, derived.end()), Bytes(64 - 2 * k, 0xAB))
        << "bytes after the derived ones must stay as they were";
    EXPECT_EQ(verifier[0], expected[2 * k]);
    EXPECT_EQ(verifier[1], expected[2 * k + 1]);

    CipherContext fromKey;
    uint8_t verifier2[2];
    ASSERT_EQ(CipherInitFromKey(mode, verifier2, &fromKey, derived.data()),
              vqCipherInitResult::kOk);
    EXPECT_EQ(0, memcmp(verifier, verifier2, 2));
    Bytes a = RandomBytesFrom(rng, 77), b = a;
    CipherEncrypt(a.data(), a.size(), &keyed);
    CipherEncrypt(b.data(), b.size(), &fromKey);
    EXPECT_EQ(ToHex(a), ToHex(b));
    uint8_t tagA[10], tagB[10];
    CipherFinish(tagA, &keyed);
    CipherFinish(tagB, &fromKey);
    EXPECT_EQ(ToHex(tagA, 10), ToHex(tagB, 10));
    // The HMAC key is the second run of k bytes, right after the AES key: bytes 16 to 31 in mode
    // 1.
    Bytes macKey(expected.begin() + k, expected.begin() + 2 * k);
    // By now a holds ciphertext, so this also shows what the MAC covers. HMAC-SHA1 gives 20 bytes,
    // and the first 20 hex digits are the ten bytes kept as the tag.
    EXPECT_EQ(ToHex(tagA, 10), ToHex(RefHmacSha1(macKey, a)).substr(0, 20));
  }
}

TEST(CipherInitTest, RefusalsWriteNothing) {
  const Bytes salt(16, 0x5A);
  const Bytes longPassword(129, 'p');
  const Bytes password(128, 'p');
  // The bad modes come with an acceptable 128-byte password, so only the mode can cause the
  // refusal. Each case names two results because the two setup functions return different enum
  // types.
  const struct {
    const char* name;
    int mode;
    const Bytes* password;
    vqCipherInitResult init;
    vqCipherError keyOut;
  } cases[] = {
      {"129-byte password", 3, &longPassword, vqCipherInitResult::kPasswordTooLong,
       vqCipherError::kPasswordTooLong},
      {"mode 0", 0, &password, vqCipherInitResult::kBadMode, vqCipherError::kBadMode},
      {"mode 4", 4, &password, vqCipherInitResult::kBadMode, vqCipherError::kBadMode},
      {"mode -1", -1, &password, vqCipherInitResult::kBadMode, vqCipherError::kBadMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CipherContext context, before;
    // A known pattern in the context, the verifier and the derived bytes makes a write by either
    // refused call visible; all are compared once, after both calls.
    memset(&context, 0x77, sizeof context);
    before = context;
    uint8_t verifier[2] = {0x11, 0x22};
    Bytes derived(66, 0x33);
    EXPECT_EQ(CipherInit(c.mode, c.password->data(), c.password->size(), salt.data(), verifier,
                         &context),
              c.init);
    EXPECT_EQ(CipherInitKeyOut(c.mode, c.password->data(), c.password->size(), salt.data(),
                               verifier, &context, derived.data()),
              c.keyOut);
    EXPECT_EQ(0, memcmp(&context, &before, sizeof context));
    EXPECT_EQ(verifier[0], 0x11);
    EXPECT_EQ(verifier[1], 0x22);
    EXPECT_EQ(derived, Bytes(66, 0x33));
  }
  // The 128-byte password is the longest accepted; a short one is fine at this level.
  CipherContext context;
  uint8_t verifier[2];
  EXPECT_EQ(CipherInit(1, password.data(), 128, salt.data(), verifier, &context),
            vqCipherInitResult::kOk);
  EXPECT_EQ(CipherInit(1, password.data(), 1, salt.data(), verifier, &context),
            vqCipherInitResult::kOk);
  for (int mode : {0, 4}) {
    // The salt takes the place of the derived bytes here. Its 16 bytes are fewer than the 34 that
    // even mode 1 uses, so the mode has to be refused before the key is read.
    EXPECT_EQ(CipherInitFromKey(mode, verifier, &context, salt.data()),
              vqCipherInitResult::kBadMode);
  }
}

}  // namespace
