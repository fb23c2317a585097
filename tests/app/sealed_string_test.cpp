// Sealed credential strings: the blob's bytes against an independent sealer built on OpenSSL, the
// round trip, and refusals that must leave the blob alone and the text empty.
#include "app/sealed_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/crypto_reference.h"

namespace {

vqString Text(const Bytes& bytes) {
  return StringOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

Bytes FromBuffer(const vqByteBuffer& buffer) {
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The first `length` bytes a pool on the fixed source hands out: the salt of every seal made with
// that source.
Bytes FixedSalt(size_t length) {
  RandomPool pool;
  pool.Init(FixedEntropy);
  Bytes salt(length);
  pool.Fetch(salt.data(), salt.size());
  pool.End();
  return salt;
}

// The blob layout by hand: salt, the 66 derived bytes, verifier, tag, ciphertext, the string
// sealed under itself.
TEST(SealedString, KnownBlob) {
  const Bytes password = FromText("chatroom password!");
  vqString text = Text(password);
  vqByteBuffer blob;
  ASSERT_EQ(SealString(&text, &blob, FixedEntropy), vqCipherError::kOk);

  const Bytes salt = FixedSalt(16);
  const RefSealed sealed = RefSeal(3, password, salt, password);
  const Bytes expected = Cat({salt, RefPbkdf2(password, salt, 1000, 66), sealed.verifier,
                              sealed.tag, sealed.ciphertext});
  EXPECT_EQ(ToHex(FromBuffer(blob)), ToHex(expected));
  EXPECT_TRUE(text.IsEmpty());

  vqString opened("left over");
  ASSERT_EQ(OpenSealedString(&opened, blob.Data(), blob.Length()), vqCipherError::kOk);
  EXPECT_EQ(Bytes(opened.c_str(), opened.c_str() + opened.Length()), password);
}

// A fixed password and entropy source give this blob; the OpenSSL model computes the same bytes
// from its salt. Field by field: salt 16, key material 66 (in lines of 16 bytes), verifier 2,
// tag 10, ciphertext 18.
constexpr char kKnownPassword[] = "chatroom password!";
constexpr char kKnownBlobHex[] =
    "9cfa1ad16084c9d49a9a50d783d05860"
    "68bc81e2c4d8289f59c6c61895708fa5"
    "308cda9aef733281351322e12a267ba1"
    "53a8ec2d54494d05c1bb02a2be6169e6"
    "194544b258e7762c324290af09e8a90b"
    "4d17"
    "4d17"
    "7aa7facd24c10f02dd56"
    "a252a80a184b0319b382429bf9b8d8f8b62b";

TEST(SealedString, StoredKnownAnswer) {
  vqString text(kKnownPassword);
  vqByteBuffer blob;
  ASSERT_EQ(SealString(&text, &blob, FixedEntropy), vqCipherError::kOk);
  EXPECT_EQ(ToHex(FromBuffer(blob)), kKnownBlobHex);

  const Bytes known = FromHex(kKnownBlobHex);
  ASSERT_EQ(known.size(), kSealedStringOverhead + 18);
  const Bytes password = FromText(kKnownPassword);
  const Bytes salt(known.begin(), known.begin() + 16);
  const RefSealed sealed = RefSeal(3, password, salt, password);
  EXPECT_EQ(ToHex(Cat({salt, RefPbkdf2(password, salt, 1000, 66), sealed.verifier, sealed.tag,
                       sealed.ciphertext})),
            kKnownBlobHex);
}

// A blob the model builds under a salt of its own opens to its string.
TEST(SealedString, ModelBlobOpens) {
  const Bytes password = FromText("a model's password, with more words");
  const Bytes salt = FromHex("00112233445566778899aabbccddeeff");
  const RefSealed sealed = RefSeal(3, password, salt, password);
  const Bytes blob = Cat({salt, RefPbkdf2(password, salt, 1000, 66), sealed.verifier, sealed.tag,
                          sealed.ciphertext});
  vqString opened;
  ASSERT_EQ(OpenSealedString(&opened, blob.data(), static_cast<uint32_t>(blob.size())),
            vqCipherError::kOk);
  EXPECT_EQ(Bytes(opened.c_str(), opened.c_str() + opened.Length()), password);
}

// A changed byte in any field is refused with the string empty: also in the salt and the AES key,
// which the tag does not cover (they would open to another string).
TEST(SealedString, ChangedByteInAnyFieldIsRefused) {
  const Bytes known = FromHex(kKnownBlobHex);
  const struct {
    const char* field;
    size_t at;
  } cases[] = {{"salt", 0},      {"salt end", 15},  {"AES key", 16 + 7},
               {"HMAC key", 16 + 45}, {"derived verifier", 16 + 65}, {"verifier", 83},
               {"tag", 84},      {"ciphertext", 94}, {"last ciphertext byte", 111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Bytes blob = known;
    blob[c.at] ^= 0x20;
    vqString opened("held before");
    EXPECT_NE(OpenSealedString(&opened, blob.data(), static_cast<uint32_t>(blob.size())),
              vqCipherError::kOk);
    EXPECT_TRUE(opened.IsEmpty());
  }
}

// Every length the form allows, any byte values, into a buffer that held an earlier blob; each
// seal draws a fresh salt.
TEST(SealedString, RoundTrip) {
  vqByteBuffer blob;
  for (size_t length : {8u, 9u, 64u, 127u, 128u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    Bytes password(length);
    for (size_t i = 0; i < length; ++i) password[i] = static_cast<uint8_t>(37 * i + length);
    password[1] = 0;  // a NUL inside is a byte like any other
    password[2] = 0xFF;
    vqString text = Text(password);
    ASSERT_EQ(SealString(&text, &blob), vqCipherError::kOk);
    ASSERT_EQ(blob.Length(), kSealedStringOverhead + length);
    vqString opened;
    ASSERT_EQ(OpenSealedString(&opened, blob.Data(), blob.Length()), vqCipherError::kOk);
    EXPECT_EQ(Bytes(opened.c_str(), opened.c_str() + opened.Length()), password);

    const Bytes first = FromBuffer(blob);
    text = Text(password);
    ASSERT_EQ(SealString(&text, &blob), vqCipherError::kOk);
    EXPECT_NE(Bytes(first.begin(), first.begin() + 16), Bytes(blob.Data(), blob.Data() + 16));
  }
}

// A length outside 8..128 is refused before anything is copied (a long one would not fit the
// fixed work buffer callers once used); the blob keeps what it held, the text is wiped anyway.
TEST(SealedString, SealRefusesBadLengths) {
  const struct {
    size_t length;
    vqCipherError code;
  } cases[] = {{0, vqCipherError::kPasswordTooShort},
               {7, vqCipherError::kPasswordTooShort},
               {129, vqCipherError::kPasswordTooLong},
               {5000, vqCipherError::kPasswordTooLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes");
    const Bytes before = FromText("an earlier blob");
    vqByteBuffer blob(before.data(), static_cast<uint32_t>(before.size()));
    vqString text = Text(Bytes(c.length, 'x'));
    EXPECT_EQ(SealString(&text, &blob), c.code);
    EXPECT_EQ(FromBuffer(blob), before);
    EXPECT_TRUE(text.IsEmpty());
  }
}

// A blob too short to hold a sealed string, or one whose verifier, tag, ciphertext or HMAC key
// was changed, is refused: the text ends empty (also when it held something) and the blob is
// left as it was.
TEST(SealedString, OpenRefusesShortAndDamagedBlobs) {
  vqString text = Text(FromText("a good password"));
  vqByteBuffer sealed;
  ASSERT_EQ(SealString(&text, &sealed), vqCipherError::kOk);
  const Bytes good = FromBuffer(sealed);

  struct Case {
    const char* name;
    Bytes blob;
    vqCipherError code;
  };
  auto flipped = [&good](size_t at) {
    Bytes blob = good;
    blob[at] ^= 0x01;
    return blob;
  };
  const std::vector<Case> cases = {
      {"empty", {}, vqCipherError::kBufferTooShort},
      {"93 bytes", Bytes(good.begin(), good.begin() + 93), vqCipherError::kBufferTooShort},
      {"fields only", Bytes(good.begin(), good.begin() + 94), vqCipherError::kBufferTooShort},
      {"seven characters", Bytes(good.begin(), good.begin() + 101),
       vqCipherError::kBufferTooShort},
      {"HMAC key", flipped(16 + 40), vqCipherError::kTagMismatch},
      {"verifier", flipped(82), vqCipherError::kTagMismatch},
      {"tag", flipped(90), vqCipherError::kTagMismatch},
      {"ciphertext", flipped(good.size() - 1), vqCipherError::kTagMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes blob = c.blob;
    vqString opened("held before");
    EXPECT_EQ(OpenSealedString(&opened, blob.data(), static_cast<uint32_t>(blob.size())), c.code);
    EXPECT_TRUE(opened.IsEmpty());
    EXPECT_EQ(blob, c.blob);
  }
  vqString opened("held before");
  EXPECT_EQ(OpenSealedString(&opened, nullptr, 200), vqCipherError::kBufferTooShort);
  EXPECT_TRUE(opened.IsEmpty());
}

}  // namespace
