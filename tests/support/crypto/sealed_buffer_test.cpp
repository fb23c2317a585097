/*
 * Checks password sealing of a buffer in place, and its opening. Modes 1 to 3 produce a mode byte,
 * a salt of 4 * mode + 4 bytes, a two-byte verifier, the ciphertext and a ten-byte tag, while mode
 * 0 just puts its mode byte before the plain data. The length argument goes in as the current size
 * and comes out as the new one. Opening tests the verifier before the tag, and a refusal on either
 * side must leave buffer and length untouched. Independent reference helpers check the format in
 * both directions.
 */
#include "support/crypto/sealed_buffer.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/cipher_context.h"
#include "support/text/byte_buffer.h"

namespace {

// 14 bytes, inside the accepted range of 8 to 128.
const Bytes kSealPassword = FromText("open sesame 42");

// Seals `data` with room to spare; the vector is cut to the sealed length.
vqCipherError Seal(Bytes* data, int mode, const Bytes& password = kSealPassword,
                   vqEntropySource entropy = EntropyCallback) {
  uint32_t length = static_cast<uint32_t>(data->size());
  // 64 spare bytes cover the largest overhead, 29 bytes in mode 3, so a failure seen through this
  // helper is not for want of room.
  data->resize(data->size() + 64, 0xCC);
  vqCipherError e = EncryptBuffer(data->data(), static_cast<uint32_t>(data->size()), &length,
                                  password.data(), password.size(), static_cast<int8_t>(mode),
                                  entropy);
  // After a refusal the length is still the original one, so this drops the spare bytes and gives
  // the caller its data back.
  data->resize(length);
  return e;
}

// Opens in place and cuts the vector to the reported length. A refusal leaves that length alone,
// so callers can compare the whole block with a copy taken before.
vqCipherError Open(Bytes* data, const Bytes& password = kSealPassword) {
  uint32_t length = static_cast<uint32_t>(data->size());
  vqCipherError e = DecryptBuffer(data->data(), &length, password.data(), password.size());
  data->resize(length);
  return e;
}

// A sealed block laid out from the reference implementation's pieces.
Bytes BlockFrom(int mode, const Bytes& salt, const RefSealed& ref) {
  Bytes block = {static_cast<uint8_t>(mode)};
  block.insert(block.end(), salt.begin(), salt.end());
  block.insert(block.end(), ref.verifier.begin(), ref.verifier.end());
  block.insert(block.end(), ref.ciphertext.begin(), ref.ciphertext.end());
  block.insert(block.end(), ref.tag.begin(), ref.tag.end());
  return block;
}

// 34 is 1 mode byte + 16 salt + 2 verifier + 5 data + 10 tag. The ciphertext is as long as the
// plain text, with no padding.
TEST(SealedBufferTest, FiveBytesInModeThreeMakeThirtyFour) {
  Bytes data = FromText("hello");
  ASSERT_EQ(Seal(&data, 3), vqCipherError::kOk);
  ASSERT_EQ(data.size(), 34u);
  EXPECT_EQ(data[0], 3);
  // The salt, verifier and tag are where the layout says: an independent opener agrees.
  Bytes salt(data.begin() + 1, data.begin() + 17), verifier(data.begin() + 17, data.begin() + 19);
  Bytes ciphertext(data.begin() + 19, data.begin() + 24), tag(data.begin() + 24, data.end());
  Bytes plain;
  ASSERT_TRUE(RefOpen(3, kSealPassword, salt, verifier, ciphertext, tag, &plain));
  EXPECT_EQ(plain, FromText("hello"));
  ASSERT_EQ(Open(&data), vqCipherError::kOk);
  EXPECT_EQ(data, FromText("hello"));
}

// The overhead is 1 byte in mode 0 and 4 * mode + 17 in modes 1 to 3: 21, 25 and 29. A result of 0
// means that no sealed length exists, either because the mode is unknown or because the sum does
// not fit in 32 bits. UINT32_MAX - 28 plus 29 is one too many, and one byte less lands exactly on
// UINT32_MAX.
TEST(SealedBufferTest, SealedLengths) {
  EXPECT_EQ(SealedLength(5, 0), 6u);
  EXPECT_EQ(SealedLength(5, 1), 26u);
  EXPECT_EQ(SealedLength(5, 2), 30u);
  EXPECT_EQ(SealedLength(5, 3), 34u);
  EXPECT_EQ(SealedLength(5, 4), 0u);
  EXPECT_EQ(SealedLength(UINT32_MAX - 28, 3), 0u);
  EXPECT_EQ(SealedLength(UINT32_MAX - 29, 3), UINT32_MAX);
}

// Mode 0 stores the data plain behind a 0 byte; it opens with any password of acceptable length,
// but the password's length is still checked.
TEST(SealedBufferTest, ModeZeroIsPlainButPasswordLengthStillCounts) {
  Bytes data = FromText("plain");
  ASSERT_EQ(Seal(&data, 0, FromText("x")), vqCipherError::kOk);  // no password needed to store
  // The explicit length is needed because the literal starts with a zero byte, where a plain C
  // string would end.
  EXPECT_EQ(data, FromText(std::string_view("\0plain", 6)));
  Bytes copy = data;
  EXPECT_EQ(Open(&copy, FromText("1234567")), vqCipherError::kPasswordTooShort);
  EXPECT_EQ(copy, data);
  EXPECT_EQ(Open(&copy, Bytes(129, 'x')), vqCipherError::kPasswordTooLong);
  ASSERT_EQ(Open(&copy, FromText("any other password")), vqCipherError::kOk);
  EXPECT_EQ(copy, FromText("plain"));
}

TEST(SealedBufferTest, SealRefusalsLeaveTheBufferAsItWas) {
  const Bytes original = FromText("some data to seal");
  const struct {
    const char* name;
    int mode;
    Bytes password;
    uint32_t capacity;  // 0: plenty
    vqCipherError expected;
  } cases[] = {
      {"mode 4", 4, kSealPassword, 0, vqCipherError::kBadMode},
      {"mode -1", -1, kSealPassword, 0, vqCipherError::kBadMode},
      {"7-byte password", 1, FromText("1234567"), 0, vqCipherError::kPasswordTooShort},
      {"129-byte password", 2, Bytes(129, 'p'), 0, vqCipherError::kPasswordTooLong},
      {"one byte short of room", 3, kSealPassword, 17 + 28, vqCipherError::kNoMemory},
      {"mode 0 without room for the mode byte", 0, kSealPassword, 17, vqCipherError::kNoMemory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes buffer = original;
    buffer.resize(200, 0xCC);
    const Bytes before = buffer;
    uint32_t length = static_cast<uint32_t>(original.size());
    // The real buffer stays 200 bytes even when a smaller capacity is claimed, so a write past the
    // claim changes the 0xCC filler and is caught by the comparison. The 17 bytes of data need 46
    // in mode 3, so a claim of 45 is one short.
    const uint32_t capacity = c.capacity ? c.capacity : 200;
    EXPECT_EQ(EncryptBuffer(buffer.data(), capacity, &length, c.password.data(),
                            c.password.size(), static_cast<int8_t>(c.mode)),
              c.expected);
    EXPECT_EQ(length, original.size());
    EXPECT_EQ(buffer, before);
  }
  // Exactly enough room is enough, and nothing is written past it.
  Bytes buffer = original;
  // One byte more than the claimed capacity: 17 + 29 = 46 may be used, and the 47th must keep its
  // marker.
  buffer.resize(original.size() + 29 + 1, 0xCC);
  uint32_t length = static_cast<uint32_t>(original.size());
  ASSERT_EQ(EncryptBuffer(buffer.data(), length + 29, &length, kSealPassword.data(), kSealPassword.size(),
                          3),
            vqCipherError::kOk);
  EXPECT_EQ(length, original.size() + 29);
  EXPECT_EQ(buffer.back(), 0xCC);
  // A length of 0 is left alone in every mode.
  uint32_t zero = 0;
  // Succeeds even with a capacity of 0, because empty data gets no header or tag.
  EXPECT_EQ(EncryptBuffer(buffer.data(), 0, &zero, kSealPassword.data(), kSealPassword.size(), 3),
            vqCipherError::kOk);
  EXPECT_EQ(zero, 0u);
}

TEST(SealedBufferTest, OpenRefusalsForBadShapes) {
  Bytes sealed = FromText("abcdefghij");
  ASSERT_EQ(Seal(&sealed, 3), vqCipherError::kOk);  // 16-byte salt: S + 13 = 29 minimum
  const struct {
    const char* name;
    size_t cut;  // keep this many bytes
    Bytes password;
    vqCipherError expected;
  } cases[] = {
      {"cut inside the tag (S + 12)", 28, kSealPassword, vqCipherError::kBufferTooShort},
      {"cut after the salt (S + 2)", 18, kSealPassword, vqCipherError::kBufferTooShort},
      {"cut to the mode byte", 1, kSealPassword, vqCipherError::kBufferTooShort},
      {"cut inside the tag, wrong password", 28, FromText("not the password"),
       vqCipherError::kWrongPassword},
      {"wrong password", sealed.size(), FromText("not the password"),
       vqCipherError::kWrongPassword},
      {"7-byte password", sealed.size(), FromText("1234567"), vqCipherError::kPasswordTooShort},
  };
  // The order of the checks decides the answer. A cut to 28 bytes still holds the 19 bytes of
  // mode, salt and verifier, so a wrong password is reported as such, and the right one gets as
  // far as the length check. A cut to 18 splits the verifier, so the block is too short to judge a
  // password.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes block(sealed.begin(), sealed.begin() + static_cast<long>(c.cut));
    const Bytes before = block;
    EXPECT_EQ(Open(&block, c.password), c.expected);
    EXPECT_EQ(block, before);
  }
  // Tries 4, 54, 104, 154, 204 and 254. The last three have the top bit set and would be negative
  // as the int8_t that sealing takes.
  for (int mode = 4; mode < 256; mode += 50) {
    Bytes block = sealed;
    block[0] = static_cast<uint8_t>(mode);
    EXPECT_EQ(Open(&block), vqCipherError::kBadMode) << mode;
  }
  // The counterpart of sealing a length of 0: nothing in, nothing out, and no error.
  Bytes empty;
  EXPECT_EQ(Open(&empty), vqCipherError::kOk);
  EXPECT_TRUE(empty.empty());
}

// Blocks we seal open with a decryptor built from OpenSSL's PBKDF2, AES-ECB over the counter
// blocks and HMAC; blocks its encrypting twin makes open with DecryptBuffer.
TEST(SealedBufferTest, IndependentImplementationAgreesBothWays) {
  std::mt19937 rng(31);
  for (int mode = 1; mode <= 3; ++mode) {
    // Salt length: 8, 12 or 16 bytes for modes 1, 2 and 3.
    const size_t s = 4 * mode + 4;
    // 15, 16 and 17 lie around one AES block, where a counter stream moves on to its next block.
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 255u, 1024u, 4999u, 5000u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " length " << n);
      // The remainder runs from 0 to 120, so the lengths span the whole accepted range of 8 to
      // 128.
      Bytes password = RandomBytesFrom(rng, 8 + rng() % 121);
      Bytes data = RandomBytesFrom(rng, n);
      // EncryptBuffer leaves empty data unsealed, so length 0 is tried in the opening direction
      // alone, with a reference block of just s + 13 bytes.
      if (n > 0) {
        Bytes block = data;
        ASSERT_EQ(Seal(&block, mode, password), vqCipherError::kOk);
        ASSERT_EQ(block.size(), n + s + 13);
        ASSERT_EQ(block[0], mode);
        Bytes plain;
        // In mode 1 the salt is bytes 1 to 8, the verifier 9 and 10, and the ciphertext runs from
        // 11 up to the last ten bytes, which are the tag.
        ASSERT_TRUE(RefOpen(mode, password, Bytes(block.begin() + 1, block.begin() + 1 + s),
                            Bytes(block.begin() + 1 + s, block.begin() + 3 + s),
                            Bytes(block.begin() + 3 + s, block.end() - 10),
                            Bytes(block.end() - 10, block.end()), &plain));
        EXPECT_EQ(plain, data);
      }
      Bytes salt = RandomBytesFrom(rng, s);
      RefSealed ref = RefSeal(mode, password, salt, data);
      Bytes block = BlockFrom(mode, salt, ref);
      ASSERT_EQ(Open(&block, password), vqCipherError::kOk);
      EXPECT_EQ(block, data);
    }
  }
}

// Every single-byte change of a sealed block is refused (mode, salt and verifier by the verifier
// or the mode check; ciphertext and tag by the tag) and leaves the block as it was.
TEST(SealedBufferTest, EveryByteChangeIsRefused) {
  for (int mode = 1; mode <= 3; ++mode) {
    Bytes sealed = FromText("attack at dawn");
    ASSERT_EQ(Seal(&sealed, mode), vqCipherError::kOk);
    for (size_t at = 0; at < sealed.size(); ++at) {
      for (uint8_t delta : {0x01, 0x80}) {
        // Hits mode 1 with delta 0x01. Modes 2 and 3 turn into each other under that delta, which
        // moves the salt's end and must still be refused.
        if (at == 0 && (sealed[0] ^ delta) == 0) continue;  // mode 0: plain storage (see above)
        SCOPED_TRACE(testing::Message() << "mode " << mode << " byte " << at << " ^ " << +delta);
        Bytes block = sealed;
        block[at] ^= delta;
        const Bytes before = block;
        vqCipherError e = Open(&block);
        // A changed salt normally gives another verifier, but two bytes can match by chance, about
        // once in 65536. The tag then refuses the block, so a tag mismatch is accepted for header
        // bytes as well.
        EXPECT_TRUE(e == vqCipherError::kBadMode || e == vqCipherError::kWrongPassword ||
                    e == vqCipherError::kTagMismatch)
            << CipherErrorName(e);
        // The header ends here: 3 + 4 + 4 = 11 in mode 1. Changes from this point on leave
        // password, salt and verifier intact, so the tag has to be what refuses them.
        if (at >= 3 + 4 * static_cast<size_t>(mode) + 4) {
          EXPECT_EQ(e, vqCipherError::kTagMismatch);
        }
        EXPECT_EQ(block, before);
      }
    }
  }
}

// "candidate-160206" derives the same verifier as "password-A" under this salt (found by search),
// so only the tag can refuse it.
TEST(SealedBufferTest, WrongPasswordWithCollidingVerifierFailsOnTheTag) {
  const Bytes right = FromText("password-A");
  const Bytes colliding = FromText("candidate-160206");
  const Bytes salt = {0, 1, 2, 3, 4, 5, 6, 7};
  const Bytes data = FromText("the real message");
  RefSealed ref = RefSeal(1, right, salt, data);
  // Guards the premise: with different verifiers, opening would stop at kWrongPassword and the tag
  // check would go untested.
  ASSERT_EQ(RefSeal(1, colliding, salt, data).verifier, ref.verifier);
  Bytes block = BlockFrom(1, salt, ref);
  const Bytes before = block;
  EXPECT_EQ(Open(&block, colliding), vqCipherError::kTagMismatch);
  EXPECT_EQ(block, before);
  // The same block still opens with the right password, so the failed attempt did no deciphering
  // that stuck.
  ASSERT_EQ(Open(&block, right), vqCipherError::kOk);
  EXPECT_EQ(block, data);
}

TEST(SealedBufferTest, FixedEntropyGivesRepeatableBlocksSystemEntropyDoesNot) {
  Bytes a = FromText("same data"), b = a, c = a, d = a;
  ASSERT_EQ(Seal(&a, 2, kSealPassword, FixedEntropy), vqCipherError::kOk);
  ASSERT_EQ(Seal(&b, 2, kSealPassword, FixedEntropy), vqCipherError::kOk);
  ASSERT_EQ(Seal(&c, 2), vqCipherError::kOk);
  ASSERT_EQ(Seal(&d, 2), vqCipherError::kOk);
  EXPECT_EQ(a, b);
  // In mode 2 the 12-byte salt is bytes 1 to 12, just behind the mode byte.
  EXPECT_NE(Bytes(c.begin() + 1, c.begin() + 13), Bytes(d.begin() + 1, d.begin() + 13))
      << "two seals must not share a salt";
}

// Opening deciphers behind the header and moves the data down: the bytes left between the end
// of the data and the end of the block must not keep a second copy of the plain text (a caller
// wipes its buffer over the data's length only).
TEST(SealedBufferTest, OpenLeavesNoPlainTextPastTheData) {
  std::mt19937 rng(77);
  for (int mode = 0; mode <= 3; ++mode) {  // mode 0 moves the data down by its mode byte
    // The mode 3 header is 19 bytes. Data of up to 19 bytes moves down clear of its old place,
    // while 40 and 300 bytes overlap it, so both kinds of leftover are covered.
    for (size_t n : {1u, 5u, 19u, 40u, 300u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " length " << n);
      const Bytes data = RandomBytesFrom(rng, n);
      Bytes block = data;
      ASSERT_EQ(Seal(&block, mode), vqCipherError::kOk);
      const size_t sealed = block.size();
      uint32_t length = static_cast<uint32_t>(sealed);
      // Called directly because Open would cut the vector to the data's length and hide the bytes
      // under test.
      ASSERT_EQ(DecryptBuffer(block.data(), &length, kSealPassword.data(), kSealPassword.size()),
                vqCipherError::kOk);
      ASSERT_EQ(length, n);
      EXPECT_EQ(Bytes(block.begin(), block.begin() + n), data);
      // The tail is as long as the overhead, 29 bytes in mode 3 and 1 in mode 0, and all of it
      // must read zero.
      EXPECT_EQ(Bytes(block.begin() + n, block.end()), Bytes(sealed - n, 0));
    }
  }
}

TEST(SealedBufferTest, ByteBufferGrowsWhenNeededAndShrinksOnOpen) {
  const Bytes data = FromText("a message in a byte buffer");
  for (bool roomy : {false, true}) {
    SCOPED_TRACE(roomy ? "roomy block" : "tight block");
    vqByteBuffer buffer;
    if (roomy) {
      ASSERT_NE(buffer.Allocate(200), nullptr);
    }
    ASSERT_EQ(buffer.Assign(data.data(), static_cast<uint32_t>(data.size())), 1);
    ASSERT_EQ(EncryptBuffer(&buffer, kSealPassword.data(), kSealPassword.size(), 3), vqCipherError::kOk);
    EXPECT_EQ(buffer.Length(), data.size() + 29);
    EXPECT_EQ(buffer.Data()[0], 3);
    // Taken after sealing, so the check below shows that opening shortens the length but keeps the
    // block it has.
    const uint32_t capacity = buffer.Capacity();
    ASSERT_EQ(DecryptBuffer(&buffer, kSealPassword.data(), kSealPassword.size()), vqCipherError::kOk);
    EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), data);
    EXPECT_EQ(buffer.Capacity(), capacity);
  }
  vqByteBuffer buffer(data.data(), static_cast<uint32_t>(data.size()));
  // The first 3 is the password length and the second is the mode. The refusal must leave length
  // and contents as they were.
  EXPECT_EQ(EncryptBuffer(&buffer, kSealPassword.data(), 3, 3), vqCipherError::kPasswordTooShort);
  EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), data);
}

TEST(SealedBufferTest, EntryForwardersRoundTrip) {
  Bytes buffer = FromText("via the entries");
  const Bytes data = buffer;
  buffer.resize(100);
  uint32_t length = static_cast<uint32_t>(data.size());
  ASSERT_EQ(EncryptBufferEntry(buffer.data(), 100, &length, kSealPassword.data(), kSealPassword.size(), 1),
            vqCipherError::kOk);
  // Mode 1 adds 1 + 8 + 2 + 10 = 21 bytes, so 15 become 36. Opening then sets length back to 15,
  // which bounds the comparison below.
  EXPECT_EQ(length, data.size() + 21);
  ASSERT_EQ(DecryptBufferEntry(buffer.data(), &length, kSealPassword.data(), kSealPassword.size()),
            vqCipherError::kOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), data);
}

}  // namespace
