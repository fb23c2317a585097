#include "support/crypto/sealed_buffer.h"

#include <cstring>
#include <utility>

#include "support/crypto/aes_ctr.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/constant_time.h"
#include "support/platform/wipe_secret.h"
#include "support/text/byte_buffer.h"

namespace {

// Mode byte, verifier and tag around the salt and ciphertext.
constexpr uint32_t kFixedOverhead = 1 + kVerifierLength + kTagLength;

}  // namespace

uint32_t SealedLength(uint32_t dataLength, int mode) {
  if (mode < 0 || mode > 3) return 0;
  const uint64_t overhead =
      mode == 0 ? 1 : kFixedOverhead + static_cast<uint64_t>(CipherSaltLength(mode));
  const uint64_t total = uint64_t{dataLength} + overhead;
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

vqCipherError EncryptBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                            const uint8_t* password, size_t passwordLength, int8_t mode,
                            vqEntropySource entropy) {
  const uint32_t n = *length;
  if (n == 0) return vqCipherError::kOk;
  if (mode == 0) {
    const uint32_t sealed = SealedLength(n, 0);
    if (sealed == 0 || sealed > capacity) return vqCipherError::kNoMemory;
    std::memmove(buffer + 1, buffer, n);
    buffer[0] = 0;
    *length = sealed;
    return vqCipherError::kOk;
  }
  if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
  if (vqCipherError e = CheckPasswordLength(passwordLength); e != vqCipherError::kOk) return e;
  const uint32_t sealed = SealedLength(n, mode);
  if (sealed == 0 || sealed > capacity) return vqCipherError::kNoMemory;

  const size_t s = CipherSaltLength(mode);
  uint8_t salt[kMaxSaltLength];
  FetchRandom(entropy, salt, s);

  CipherContext context;
  uint8_t verifier[kVerifierLength];
  (void)CipherInit(mode, password, passwordLength, salt, verifier, &context);  // checked above

  // The data moves up to its place behind the header and is enciphered there: no copy of the
  // plain data is made anywhere else.
  uint8_t* data = buffer + 1 + s + kVerifierLength;
  std::memmove(data, buffer, n);
  buffer[0] = static_cast<uint8_t>(mode);
  std::memcpy(buffer + 1, salt, s);
  std::memcpy(buffer + 1 + s, verifier, kVerifierLength);
  CipherEncrypt(data, n, &context);
  CipherFinish(data + n, &context);
  WipeSecret(&context, sizeof context);
  *length = sealed;
  return vqCipherError::kOk;
}

vqCipherError DecryptBuffer(uint8_t* buffer, uint32_t* length, const uint8_t* password,
                            size_t passwordLength) {
  if (vqCipherError e = CheckPasswordLength(passwordLength); e != vqCipherError::kOk) return e;
  const uint32_t n = *length;
  if (n == 0) return vqCipherError::kOk;
  const int mode = buffer[0];
  if (mode == 0) {
    std::memmove(buffer, buffer + 1, n - 1);
    buffer[n - 1] = 0;
    *length = n - 1;
    return vqCipherError::kOk;
  }
  if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
  const size_t s = CipherSaltLength(mode);
  if (n < 1 + s + kVerifierLength) return vqCipherError::kBufferTooShort;

  CipherContext context;
  uint8_t verifier[kVerifierLength];
  (void)CipherInit(mode, password, passwordLength, buffer + 1, verifier, &context);
  vqCipherError result = vqCipherError::kOk;
  if (!ConstantTimeEqual(verifier, buffer + 1 + s, kVerifierLength)) {
    result = vqCipherError::kWrongPassword;
  } else if (n < s + kFixedOverhead) {
    result = vqCipherError::kBufferTooShort;
  } else {
    // Tag first: the ciphertext is hashed as it stands and deciphered only when the tag matches,
    // so a forged block changes nothing.
    uint8_t* data = buffer + 1 + s + kVerifierLength;
    const uint32_t dataLength = n - static_cast<uint32_t>(s + kFixedOverhead);
    uint8_t tag[kTagLength];
    HmacSha1Data(data, dataLength, &context.hmac);
    CipherFinish(tag, &context);
    if (!ConstantTimeEqual(tag, data + dataLength, kTagLength)) {
      result = vqCipherError::kTagMismatch;
    } else {
      AesCtrCrypt(data, dataLength, &context);
      std::memmove(buffer, data, dataLength);
      // The move down leaves the end of the deciphered bytes behind the data (and the header and
      // tag after them): clear everything past the data, so no second plain copy outlives it.
      WipeSecret(buffer + dataLength, n - dataLength);
      *length = dataLength;
    }
  }
  WipeSecret(&context, sizeof context);
  return result;
}

vqCipherError EncryptBuffer(vqByteBuffer* buffer, const uint8_t* password, size_t passwordLength,
                            int8_t mode, vqEntropySource entropy) {
  const uint32_t n = buffer->Length();
  if (n == 0) return vqCipherError::kOk;
  if (mode != 0) {
    if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
    if (vqCipherError e = CheckPasswordLength(passwordLength); e != vqCipherError::kOk) return e;
  }
  const uint32_t sealed = SealedLength(n, mode);
  if (sealed == 0) return vqCipherError::kNoMemory;
  if (sealed <= buffer->Capacity()) {
    uint32_t length = n;
    vqCipherError e = EncryptBuffer(buffer->Data(), buffer->Capacity(), &length, password,
                                    passwordLength, mode, entropy);
    // Within the block: no copy, nothing that can fail.
    if (e == vqCipherError::kOk) (void)buffer->Resize(length, true, true);
    return e;
  }
  // Seal into a new block, then wipe the old one before it is released: it held the plain data.
  vqByteBuffer grown;
  uint8_t* room = grown.Allocate(sealed);
  if (room == nullptr) return vqCipherError::kNoMemory;
  std::memcpy(room, buffer->Data(), n);
  uint32_t length = n;
  vqCipherError e = EncryptBuffer(room, sealed, &length, password, passwordLength, mode, entropy);
  if (e != vqCipherError::kOk) {
    WipeSecret(room, sealed);
    return e;
  }
  WipeSecret(buffer->Data(), buffer->Capacity());
  *buffer = std::move(grown);
  return vqCipherError::kOk;
}

vqCipherError DecryptBuffer(vqByteBuffer* buffer, const uint8_t* password,
                            size_t passwordLength) {
  uint32_t length = buffer->Length();
  vqCipherError e = DecryptBuffer(buffer->Data(), &length, password, passwordLength);
  // The plain text is shorter than the sealed one: the block is kept and nothing can fail.
  if (e == vqCipherError::kOk && length != buffer->Length()) {
    (void)buffer->Resize(length, true, true);
  }
  return e;
}

vqCipherError EncryptBufferEntry(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                 const uint8_t* password, size_t passwordLength, int8_t mode) {
  return EncryptBuffer(buffer, capacity, length, password, passwordLength, mode);
}

vqCipherError DecryptBufferEntry(uint8_t* buffer, uint32_t* length, const uint8_t* password,
                                 size_t passwordLength) {
  return DecryptBuffer(buffer, length, password, passwordLength);
}
