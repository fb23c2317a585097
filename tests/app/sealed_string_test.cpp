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
  vqString text;
  text.Assign(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return text;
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
