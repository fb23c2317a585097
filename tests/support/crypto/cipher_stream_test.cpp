/*
 * Drives the chunked cipher stream in both directions and compares it with the one-call sealed
 * buffer and with a reference implementation. A start draws a salt or checks the password, chunks
 * are changed in place, and a finish produces or checks the tag. A successful finish makes the
 * stream idle again, while a refused tag leaves it started until Reset. The sealed block used for
 * comparison is one leading byte, S salt bytes, 2 verifier bytes, the ciphertext and a 10-byte
 * tag.
 */
#include "support/crypto/cipher_stream.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/sealed_buffer.h"

namespace {

const char kStreamPassword[] = "stream password";

// A chunked encryption of 3 + 1000 + 1 bytes gives EncryptBuffer's ciphertext and tag for the same
// salt (both draw it from the same fixed source) and password, in every mode; the stream's salt and
// verifier fields hold the block's header bytes.
TEST(CipherStreamTest, ChunkedEncryptionEqualsSealedBuffer) {
  std::mt19937 rng(41);
  const Bytes data = RandomBytesFrom(rng, 1004);
  const Bytes password = FromText(kStreamPassword);
  for (int mode = 1; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    // The salt length S follows the mode: 8, 12 and 16 bytes for modes 1, 2 and 3.
    const size_t s = 4 * mode + 4;
    Bytes block = data;
    // Room for the largest overhead, 1 + 16 + 2 + 10 = 29 bytes in mode 3. Mode 1 needs only 21,
    // so the block is cut to the returned length afterwards; the tag is later read from its end.
    block.resize(data.size() + 29);
    uint32_t length = static_cast<uint32_t>(data.size());
    ASSERT_EQ(EncryptBuffer(block.data(), static_cast<uint32_t>(block.size()), &length,
                            password.data(), password.size(), static_cast<int8_t>(mode),
                            FixedEntropy),
              vqCipherError::kOk);
    block.resize(length);

    vqCipherStream stream;
    stream.SetEntropySource(FixedEntropy);
    stream.mode = static_cast<int8_t>(mode);
    ASSERT_EQ(stream.StartEncrypt(vqString(kStreamPassword)), vqCipherError::kOk);
    // Salt and verifier have to be read between start and finish, because the finish clears the
    // salt field.
    EXPECT_EQ(Bytes(stream.salt, stream.salt + s), Bytes(block.begin() + 1, block.begin() + 1 + s));
    EXPECT_EQ(Bytes(stream.verifier, stream.verifier + 2),
              Bytes(block.begin() + 1 + s, block.begin() + 3 + s));
    Bytes chunks = data;
    ASSERT_EQ(stream.EncryptChunk(chunks.data(), 3), vqCipherError::kOk);
    ASSERT_EQ(stream.EncryptChunk(chunks.data() + 3, 1000), vqCipherError::kOk);
    ASSERT_EQ(stream.EncryptChunk(chunks.data() + 1003, 1), vqCipherError::kOk);
    ASSERT_EQ(stream.FinishEncrypt(), vqCipherError::kOk);
    EXPECT_FALSE(stream.IsStarted());
    EXPECT_EQ(chunks, Bytes(block.begin() + 3 + s, block.begin() + 3 + s + 1004));
    EXPECT_EQ(Bytes(stream.tag, stream.tag + 10), Bytes(block.end() - 10, block.end()));
    EXPECT_EQ(Bytes(stream.salt, stream.salt + 16), Bytes(16, 0)) << "salt field overwritten";
  }
}

// A block sealed by the sealed-buffer function deciphers through a stream in uneven chunks.
TEST(CipherStreamTest, DecryptsASealedBufferInChunks) {
  std::mt19937 rng(42);
  const Bytes data = RandomBytesFrom(rng, 777);
  const Bytes password = FromText(kStreamPassword);
  Bytes block = data;
  block.resize(data.size() + 29);
  uint32_t length = static_cast<uint32_t>(data.size());
  ASSERT_EQ(EncryptBuffer(block.data(), static_cast<uint32_t>(block.size()), &length,
                          password.data(), password.size(), 2),
            vqCipherError::kOk);
  vqCipherStream stream;
  // Mode 2 has a 12-byte salt, so the salt is at offset 1, the verifier at 13, the ciphertext at
  // 15 and the tag at 15 + 777.
  ASSERT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 2, block.data() + 1, block.data() + 13),
            vqCipherError::kOk);
  Bytes plain(block.begin() + 15, block.begin() + 15 + 777);
  // The pieces run 1, 4, 13, 40, 20, 61, 83 and so on, which puts chunk borders at 1, 5, 18, 58
  // and other places inside a 16-byte cipher block. The position advances by the old piece before
  // the next is computed, and min cuts the last one to what is left.
  for (size_t at = 0, piece = 1; at < plain.size(); at += piece, piece = piece * 3 % 101 + 1) {
    ASSERT_EQ(stream.DecryptChunk(plain.data() + at, std::min(piece, plain.size() - at)),
              vqCipherError::kOk);
  }
  EXPECT_EQ(plain, data);
  // The plaintext is already out by now; whether it is authentic is known only once this call has
  // compared the tag.
  ASSERT_EQ(stream.FinishDecrypt(block.data() + 15 + 777), vqCipherError::kOk);
  EXPECT_FALSE(stream.IsStarted());
}

TEST(CipherStreamTest, StateRules) {
  uint8_t chunk[4] = {1, 2, 3, 4};
  const uint8_t tag[10] = {};
  vqCipherStream stream;

  // Idle: chunks and finishes are refused, and the data is not touched.
  EXPECT_EQ(stream.EncryptChunk(chunk, 4), vqCipherError::kNotStarted);
  EXPECT_EQ(stream.DecryptChunk(chunk, 4), vqCipherError::kNotStarted);
  EXPECT_EQ(chunk[0], 1);
  EXPECT_EQ(stream.FinishEncrypt(), vqCipherError::kNotStarted);
  EXPECT_EQ(stream.FinishDecrypt(tag), vqCipherError::kNotStarted);

  // Start refusals.
  EXPECT_EQ(stream.StartEncrypt(vqString(kStreamPassword)), vqCipherError::kBadMode) << "mode unset";
  stream.mode = 4;
  EXPECT_EQ(stream.StartEncrypt(vqString(kStreamPassword)), vqCipherError::kBadMode);
  stream.mode = 3;
  EXPECT_EQ(stream.StartEncrypt(vqString("1234567")), vqCipherError::kPasswordTooShort);
  EXPECT_EQ(stream.StartEncrypt(vqString(std::string(129, 'x').c_str())),
            vqCipherError::kPasswordTooLong);
  // Refused starts must leave the stream idle, or the valid start below would get kAlreadyStarted.
  EXPECT_FALSE(stream.IsStarted());

  // Started twice, finished twice.
  ASSERT_EQ(stream.StartEncrypt(vqString(kStreamPassword)), vqCipherError::kOk);
  EXPECT_EQ(stream.StartEncrypt(vqString(kStreamPassword)), vqCipherError::kAlreadyStarted);
  // Mode, password, salt and verifier all fit together here, so being started already is the one
  // reason left to refuse.
  EXPECT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 3, stream.salt, stream.verifier),
            vqCipherError::kAlreadyStarted);
  // A null pointer with a length and a length of zero are both accepted, and the stream stays
  // started for the finish below.
  EXPECT_EQ(stream.EncryptChunk(nullptr, 10), vqCipherError::kOk);
  EXPECT_EQ(stream.EncryptChunk(chunk, 0), vqCipherError::kOk);
  EXPECT_EQ(chunk[0], 1);
  EXPECT_EQ(stream.FinishEncrypt(), vqCipherError::kOk);
  EXPECT_EQ(stream.FinishEncrypt(), vqCipherError::kNotStarted);
}

TEST(CipherStreamTest, DecryptRefusals) {
  const Bytes salt(16, 0x42);
  const Bytes password = FromText(kStreamPassword);
  // The message comes from the reference implementation, so the stream is not merely checked
  // against its own output.
  RefSealed ref = RefSeal(3, password, salt, FromText("file contents"));

  vqCipherStream stream;
  EXPECT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 0, salt.data(), ref.verifier.data()),
            vqCipherError::kBadMode);
  EXPECT_EQ(stream.StartDecrypt(vqString("short"), 3, salt.data(), ref.verifier.data()),
            vqCipherError::kPasswordTooShort);
  // The 2-byte verifier exposes a wrong password before any data is deciphered. Two bytes can
  // match by chance, but the fixed salt gives the same outcome on every run.
  EXPECT_EQ(stream.StartDecrypt(vqString("a wrong password"), 3, salt.data(), ref.verifier.data()),
            vqCipherError::kWrongPassword);
  EXPECT_FALSE(stream.IsStarted());

  // A changed tag is refused and the stream stays started until it is reset.
  ASSERT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 3, salt.data(), ref.verifier.data()),
            vqCipherError::kOk);
  // Deciphering overwrites its input, so it works on a copy and the reference ciphertext stays
  // intact for the second attempt.
  Bytes data = ref.ciphertext;
  ASSERT_EQ(stream.DecryptChunk(data.data(), data.size()), vqCipherError::kOk);
  EXPECT_EQ(data, FromText("file contents"));
  Bytes badTag = ref.tag;
  badTag[0] ^= 1;
  EXPECT_EQ(stream.FinishDecrypt(badTag.data()), vqCipherError::kTagMismatch);
  EXPECT_TRUE(stream.IsStarted());
  EXPECT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 3, salt.data(), ref.verifier.data()),
            vqCipherError::kAlreadyStarted);
  stream.Reset();
  EXPECT_FALSE(stream.IsStarted());
  EXPECT_EQ(Bytes(stream.tag, stream.tag + 16), Bytes(16, 0));

  // After the reset the same stream opens the message properly.
  ASSERT_EQ(stream.StartDecrypt(vqString(kStreamPassword), 3, salt.data(), ref.verifier.data()),
            vqCipherError::kOk);
  // The copy holds plaintext since the first attempt and has to be filled with ciphertext again.
  data = ref.ciphertext;
  ASSERT_EQ(stream.DecryptChunk(data.data(), data.size()), vqCipherError::kOk);
  EXPECT_EQ(stream.FinishDecrypt(ref.tag.data()), vqCipherError::kOk);
}

}  // namespace
