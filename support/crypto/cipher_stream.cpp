/*
 * Runs one message at a time through a CipherContext, with `started` as the gate: a start derives
 * the keys into the context, chunks are transformed in place, and a finish takes the tag from it.
 * Keystream position and running HMAC stay in the context between calls, so chunks must come in
 * message order. Deciphered chunks reach the caller before the tag is checked, so nothing should
 * act on them until FinishDecrypt returns kOk.
 */
#include "support/crypto/cipher_stream.h"

#include <cstring>

#include "support/crypto/constant_time.h"
#include "support/platform/wipe_secret.h"

namespace {

const uint8_t* Bytes(const vqString& text) {
  return reinterpret_cast<const uint8_t*>(text.c_str());
}

}  // namespace

vqCipherStream::vqCipherStream() : started(0), mode(0), entropy_(EntropyCallback) {
  std::memset(&context, 0, sizeof context);
  std::memset(salt, 0, sizeof salt);
  std::memset(verifier, 0, sizeof verifier);
  std::memset(tag, 0, sizeof tag);
}

vqCipherStream::~vqCipherStream() { Reset(); }

void vqCipherStream::SetEntropySource(vqEntropySource source) {
  entropy_ = source != nullptr ? source : EntropyCallback;
}

// The mode and the entropy source survive, so an owner can start again without setting them.
void vqCipherStream::Reset() {
  started = 0;
  WipeSecret(&context, sizeof context);
  WipeSecret(salt, sizeof salt);
  WipeSecret(verifier, sizeof verifier);
  WipeSecret(tag, sizeof tag);
}

vqCipherError vqCipherStream::StartEncrypt(const vqString& password) {
  if (started) return vqCipherError::kAlreadyStarted;
  // Must come before the salt is drawn, because the mode sizes the draw: mode 3 gives 4 * 3 + 4 =
  // 16 bytes, which exactly fills `salt`.
  if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
  if (vqCipherError e = CheckPasswordLength(password.Length()); e != vqCipherError::kOk) return e;
  FetchRandom(entropy_, salt, CipherSaltLength(mode));
  (void)CipherInit(mode, Bytes(password), password.Length(), salt, verifier, &context);
  started = 1;
  return vqCipherError::kOk;
}

vqCipherError vqCipherStream::EncryptChunk(uint8_t* data, size_t length) {
  // An idle stream has no keys: enciphering would use an empty key schedule, a public keystream.
  if (!started) return vqCipherError::kNotStarted;
  if (data != nullptr && length > 0) CipherEncrypt(data, length, &context);
  return vqCipherError::kOk;
}

vqCipherError vqCipherStream::FinishEncrypt() {
  if (!started) return vqCipherError::kNotStarted;
  CipherFinish(tag, &context);
  // Reset() would not do here: it also wipes `tag`, which the owner has yet to read.
  started = 0;
  WipeSecret(&context, sizeof context);
  WipeSecret(salt, sizeof salt);
  WipeSecret(verifier, sizeof verifier);
  return vqCipherError::kOk;
}

vqCipherError vqCipherStream::StartDecrypt(const vqString& password, int newMode,
                                           const uint8_t* givenSalt,
                                           const uint8_t givenVerifier[kVerifierLength]) {
  if (started) return vqCipherError::kAlreadyStarted;
  if (!CipherModeValid(newMode)) return vqCipherError::kBadMode;
  if (vqCipherError e = CheckPasswordLength(password.Length()); e != vqCipherError::kOk) return e;
  mode = static_cast<int8_t>(newMode);
  const size_t s = CipherSaltLength(newMode);
  // memmove stays valid even when the caller passes the stream's own `salt` field.
  std::memmove(salt, givenSalt, s);
  uint8_t derived[kVerifierLength];
  (void)CipherInit(newMode, Bytes(password), password.Length(), salt, derived, &context);
  std::memmove(verifier, givenVerifier, kVerifierLength);
  // Two bytes let about one wrong password in 65,536 through; such a start succeeds, and the error
  // shows only as a tag mismatch in FinishDecrypt.
  if (!ConstantTimeEqual(derived, verifier, kVerifierLength)) {
    // Only the context is wiped; mode, salt and verifier keep the values just given.
    WipeSecret(&context, sizeof context);
    return vqCipherError::kWrongPassword;
  }
  started = 1;
  return vqCipherError::kOk;
}

vqCipherError vqCipherStream::DecryptChunk(uint8_t* data, size_t length) {
  if (!started) return vqCipherError::kNotStarted;
  if (data != nullptr && length > 0) CipherDecrypt(data, length, &context);
  return vqCipherError::kOk;
}

vqCipherError vqCipherStream::FinishDecrypt(const uint8_t givenTag[kTagLength]) {
  if (!started) return vqCipherError::kNotStarted;
  uint8_t computed[kTagLength];
  CipherFinish(computed, &context);
  std::memmove(tag, givenTag, kTagLength);
  const bool match = ConstantTimeEqual(computed, tag, kTagLength);
  WipeSecret(computed, sizeof computed);
  if (!match) return vqCipherError::kTagMismatch;
  Reset();
  return vqCipherError::kOk;
}
