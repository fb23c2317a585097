/*
 * Turns a password and salt, or key material derived earlier, into a context that encrypts or
 * decrypts data in place and authenticates it. One PBKDF2 output supplies the AES key, the HMAC
 * key and a two-byte verifier. An initialiser must succeed first; data calls then advance the
 * counter, keystream position and HMAC in the shared context, and finishing comes last, when the
 * HMAC has seen every piece in order.
 */
#include "support/crypto/cipher_context.h"

#include <cstring>

#include "support/crypto/aes_ctr.h"
#include "support/crypto/pbkdf2.h"
#include "support/platform/wipe_secret.h"

namespace {

// Steps shared by every initialiser: fresh counter, AES key, HMAC key, verifier.
void SetUpFromDerived(int mode, const uint8_t* derived, uint8_t verifier[kVerifierLength],
                      CipherContext* context) {
  const size_t k = CipherKeyLength(mode);
  context->mode = mode;
  std::memset(context->counter, 0, sizeof context->counter);
  std::memset(context->keystream, 0, sizeof context->keystream);
  // A full position means no keystream is left, so the first data byte makes AesCtrCrypt step the
  // zeroed counter to 1 before encrypting it.
  context->position = kAesBlockSize;
  (void)AesSetEncryptKey(derived, static_cast<int>(k), &context->aes);  // k is always valid
  HmacSha1Begin(&context->hmac);
  (void)HmacSha1Key(derived + k, k, &context->hmac);  // a fresh state always takes a key
  // The verifier follows both keys: with k = 16, bytes 0..15 are the AES key, 16..31 the HMAC key,
  // and 32 and 33 the verifier.
  verifier[0] = derived[2 * k];
  verifier[1] = derived[2 * k + 1];
}

}  // namespace

vqCipherInitResult CipherInit(int mode, const uint8_t* password, size_t passwordLength,
                              const uint8_t* salt, uint8_t verifier[kVerifierLength],
                              CipherContext* context) {
  // Both checks come before any write, so a refused call leaves the context and verifier
  // untouched.
  if (passwordLength > kMaxPasswordLength) return vqCipherInitResult::kPasswordTooLong;
  if (!CipherModeValid(mode)) return vqCipherInitResult::kBadMode;
  uint8_t derived[kMaxDerivedLength];
  Pbkdf2HmacSha1(password, passwordLength, salt, CipherSaltLength(mode), kCipherIterations,
                 derived, CipherDerivedLength(mode));
  context->passwordLength = static_cast<uint32_t>(passwordLength);
  SetUpFromDerived(mode, derived, verifier, context);
  WipeSecret(derived, sizeof derived);
  return vqCipherInitResult::kOk;
}

vqCipherError CipherInitKeyOut(int mode, const uint8_t* password, size_t passwordLength,
                               const uint8_t* salt, uint8_t verifier[kVerifierLength],
                               CipherContext* context, uint8_t derivedOut[kMaxDerivedLength]) {
  if (passwordLength > kMaxPasswordLength) return vqCipherError::kPasswordTooLong;
  if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
  uint8_t derived[kMaxDerivedLength];
  Pbkdf2HmacSha1(password, passwordLength, salt, CipherSaltLength(mode), kCipherIterations,
                 derived, CipherDerivedLength(mode));
  context->passwordLength = static_cast<uint32_t>(passwordLength);
  SetUpFromDerived(mode, derived, verifier, context);
  // Only the mode's derived length is written. These bytes include both keys, so wiping this copy
  // falls to the caller; CipherInitFromKey accepts them with the same mode, without repeating
  // PBKDF2.
  std::memcpy(derivedOut, derived, CipherDerivedLength(mode));
  WipeSecret(derived, sizeof derived);
  return vqCipherError::kOk;
}

vqCipherInitResult CipherInitFromKey(int mode, uint8_t verifier[kVerifierLength],
                                     CipherContext* context, const uint8_t* derived) {
  if (!CipherModeValid(mode)) return vqCipherInitResult::kBadMode;
  context->passwordLength = 0;
  SetUpFromDerived(mode, derived, verifier, context);
  return vqCipherInitResult::kOk;
}

void CipherEncrypt(uint8_t* data, size_t length, CipherContext* context) {
  if (length == 0) return;
  // The HMAC covers ciphertext, so encryption must run first.
  AesCtrCrypt(data, length, context);
  HmacSha1Data(data, length, &context->hmac);
}

void CipherDecrypt(uint8_t* data, size_t length, CipherContext* context) {
  if (length == 0) return;
  // The HMAC must read the ciphertext before decryption overwrites it in place.
  HmacSha1Data(data, length, &context->hmac);
  AesCtrCrypt(data, length, context);
}

int CipherFinish(uint8_t tag[kTagLength], CipherContext* context) {
  return HmacSha1End(tag, static_cast<int>(kTagLength), &context->hmac);
}
