/*
 * Builds a password-based seal from small stateless steps on top of OpenSSL. Sealing and opening
 * both begin by stretching password and salt into a cipher key, a MAC key and a 2-byte verifier.
 * The cipher key makes a keystream that is XORed over the data, and the MAC key tags the
 * ciphertext. XOR undoes itself, so both directions use the same keystream code. The hex, text and
 * entropy helpers supply and print the bytes these steps work on.
 */
#include "tests/common/crypto_reference.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

Bytes FromHex(std::string_view hex) {
  Bytes out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int high = -1;
  for (char c : hex) {
    int v = nibble(c);
    if (v < 0) continue;  // spaces between groups
    if (high < 0) {
      high = v;
    } else {
      // The pending digit survives skipped characters, so "4a" and "4 a" both give 74 (4 * 16 +
      // 10). A last digit without a partner is dropped.
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 15];
  }
  return s;
}

Bytes FromText(std::string_view text) { return Bytes(text.begin(), text.end()); }

int FixedEntropy(uint8_t* buffer, int length) {
  // The cast wraps modulo 256: position 36 gives 253, position 37 gives 4.
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(7 * i + 1);
  return length;
}

Bytes RefSha1(const Bytes& data) {
  Bytes out(20);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha1(), nullptr);
  return out;
}

Bytes RefHmacSha1(const Bytes& key, const Bytes& data) {
  Bytes out(20);
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
       &length);
  return out;
}

Bytes RefPbkdf2(const Bytes& password, const Bytes& salt, int iterations, size_t length) {
  Bytes out(length);
  PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()),
                         static_cast<int>(password.size()), salt.data(),
                         static_cast<int>(salt.size()), iterations, static_cast<int>(length),
                         out.data());
  return out;
}

Bytes RefAesEcb(const Bytes& key, const Bytes& blocks) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
  // The input is whole blocks, so padding is off and the update call alone yields the full output.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(blocks.size() + 16);
  int length = 0;
  EVP_EncryptUpdate(ctx, out.data(), &length, blocks.data(), static_cast<int>(blocks.size()));
  out.resize(static_cast<size_t>(length));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

Bytes RefCtrKeystream(const Bytes& key, size_t length) {
  size_t blocks = (length + 15) / 16;
  Bytes counters(blocks * 16, 0);
  // For 20 bytes, (20 + 15) / 16 gives 2 blocks, numbered 1 and 2 in their first byte; the 32-byte
  // stream is then cut to 20.
  for (size_t b = 0; b < blocks; ++b) {
    uint64_t value = b + 1;
    for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  Bytes stream = RefAesEcb(key, counters);
  stream.resize(length);
  return stream;
}

namespace {

struct RefKeys {
  Bytes aesKey, hmacKey, verifier;
};

RefKeys RefDerive(int mode, const Bytes& password, const Bytes& salt) {
  // Modes 1, 2 and 3 give k = 16, 24 and 32, the AES key sizes. The derived bytes are cut in order
  // into k for the cipher, k for the MAC and 2 for the verifier, 66 in all for mode 3.
  const size_t k = 8 * mode + 8;
  Bytes d = RefPbkdf2(password, salt, 1000, 2 * k + 2);
  return {Bytes(d.begin(), d.begin() + k), Bytes(d.begin() + k, d.begin() + 2 * k),
          Bytes(d.begin() + 2 * k, d.end())};
}

}  // namespace

RefSealed RefSeal(int mode, const Bytes& password, const Bytes& salt, const Bytes& data) {
  RefKeys keys = RefDerive(mode, password, salt);
  RefSealed out;
  out.verifier = keys.verifier;
  Bytes stream = RefCtrKeystream(keys.aesKey, data.size());
  out.ciphertext = data;
  for (size_t i = 0; i < data.size(); ++i) out.ciphertext[i] ^= stream[i];
  // The tag covers the ciphertext, not the plain data, so RefOpen can check it before deciphering.
  Bytes mac = RefHmacSha1(keys.hmacKey, out.ciphertext);
  out.tag.assign(mac.begin(), mac.begin() + 10);
  return out;
}

bool RefOpen(int mode, const Bytes& password, const Bytes& salt, const Bytes& verifier,
             const Bytes& ciphertext, const Bytes& tag, Bytes* data) {
  RefKeys keys = RefDerive(mode, password, salt);
  // `*data` is written only after both checks pass, so a refused call leaves the caller's buffer
  // as it was.
  if (keys.verifier != verifier) return false;
  Bytes mac = RefHmacSha1(keys.hmacKey, ciphertext);
  if (Bytes(mac.begin(), mac.begin() + 10) != tag) return false;
  Bytes stream = RefCtrKeystream(keys.aesKey, ciphertext.size());
  *data = ciphertext;
  for (size_t i = 0; i < data->size(); ++i) (*data)[i] ^= stream[i];
  return true;
}
