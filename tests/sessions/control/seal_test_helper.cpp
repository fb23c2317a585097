/*
 * Makes sealed blocks and takes them apart outside the production sealing path, so a test can hold
 * one side against the other. Compress2 supplies a zlib stream, SealStream enciphers a stream with
 * the cipher under test, and ReferenceBlock builds a block from the reference cipher for a
 * byte-by-byte comparison. SaltOf links the two, since blocks only match under the same salt.
 * LiteralUnseal goes the other way, deciphering and then expanding.
 */
#include "seal_test_helper.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/crypto/cipher_context.h"
#include "support/crypto/sealed_buffer.h"

SealSettings FixedSettings(int mode, int level) {
  SealSettings settings;
  settings.key = kTestKey;
  settings.mode = mode;
  settings.level = level;
  settings.entropy = FixedEntropy;
  return settings;
}

Bytes Compress2(const Bytes& data, int level) {
  // In and out value: the worst-case capacity goes in, the size really written comes back, and the
  // resize trims to it.
  uLongf length = compressBound(data.size());
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), data.size(), level) != Z_OK) return {};
  out.resize(length);
  return out;
}

Bytes SealStream(const Bytes& stream, int mode, const std::string& key) {
  // The cipher works in place and the block grows, so there are 64 spare bytes; capacity and used
  // length are passed separately.
  Bytes block(stream.size() + 64);
  std::copy(stream.begin(), stream.end(), block.begin());
  uint32_t length = static_cast<uint32_t>(stream.size());
  if (EncryptBuffer(block.data(), static_cast<uint32_t>(block.size()), &length,
                    reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                    static_cast<int8_t>(mode), FixedEntropy) != vqCipherError::kOk) {
    return {};
  }
  block.resize(length);
  return block;
}

std::optional<Bytes> LiteralUnseal(const Bytes& sealed, const std::string& key) {
  // A sealed block of 100 bytes gives 340 bytes of room; a stream that expands beyond that makes
  // uncompress fail, hence nullopt.
  const size_t room = 2 * sealed.size() + 140;
  Bytes work(room);
  std::copy(sealed.begin(), sealed.end(), work.begin());
  uint32_t length = static_cast<uint32_t>(sealed.size());
  if (DecryptBuffer(work.data(), &length, reinterpret_cast<const uint8_t*>(key.data()),
                    key.size()) != vqCipherError::kOk) {
    return std::nullopt;
  }
  Bytes plain(room);
  uLongf plainLength = room;
  if (uncompress(plain.data(), &plainLength, work.data(), length) != Z_OK) return std::nullopt;
  plain.resize(plainLength);
  return plain;
}

Bytes SaltOf(const Bytes& sealed) {
  // The first byte is the mode, which decides the salt's length; at() throws on an empty block.
  const size_t s = CipherSaltLength(sealed.at(0));
  return Bytes(sealed.begin() + 1, sealed.begin() + 1 + static_cast<long>(s));
}

Bytes ReferenceBlock(int mode, const std::string& key, const Bytes& salt, const Bytes& stream) {
  RefSealed ref = RefSeal(mode, FromText(key), salt, stream);
  // Order: mode byte, salt, verifier, ciphertext, tag. With an 8-byte salt the verifier starts at
  // offset 9.
  Bytes block(1 + salt.size());
  block[0] = static_cast<uint8_t>(mode);
  std::copy(salt.begin(), salt.end(), block.begin() + 1);
  block.insert(block.end(), ref.verifier.begin(), ref.verifier.end());
  block.insert(block.end(), ref.ciphertext.begin(), ref.ciphertext.end());
  block.insert(block.end(), ref.tag.begin(), ref.tag.end());
  return block;
}

Bytes ToBytes(const vqByteBuffer& buffer) {
  return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

vqByteBuffer BufferOf(const Bytes& bytes) {
  vqByteBuffer buffer;
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(buffer.Assign(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  return buffer;
}
