/*
 * Seals data under a password into separate buffers and later opens it from the stored key
 * material alone. Sealing builds a complete new record (salt, derived keys, ciphertext, tag) and
 * then moves it into the caller's. Opening rebuilds the cipher context from the key material,
 * compares verifier and tag, and only then deciphers in place.
 */
#include "support/crypto/sealed_record.h"

#include <cstring>
#include <utility>

#include "support/crypto/aes_ctr.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/constant_time.h"
#include "support/platform/wipe_secret.h"

namespace {

void WipeBuffer(vqByteBuffer& buffer) {
  if (buffer.Data() != nullptr) WipeSecret(buffer.Data(), buffer.Length());
}

// 0 marks an unsupported key size, so a record has no plain mode; the caller turns it into
// kBadMode.
int ModeForKeySize(int keySize) {
  switch (keySize) {
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return 0;
  }
}

}  // namespace

vqSealedRecord::~vqSealedRecord() { Wipe(); }

void vqSealedRecord::Wipe() {
  WipeBuffer(ciphertext);
  WipeBuffer(salt);
  WipeBuffer(verifier);
  WipeBuffer(tag);
  WipeBuffer(keyMaterial);
}

vqCipherError SealRecordRaw(vqSealedRecord* record, const uint8_t* password,
                            size_t passwordLength, uint8_t* data, uint32_t dataLength, int keySize,
                            vqEntropySource entropy) {
  // The order of the checks decides which error wins: with key size 20, a 5-byte password gives
  // kPasswordTooShort but a 200-byte one gives kBadMode.
  if (passwordLength < kMinPasswordLength) return vqCipherError::kPasswordTooShort;
  const int mode = ModeForKeySize(keySize);
  if (mode == 0) return vqCipherError::kBadMode;
  if (passwordLength > kMaxPasswordLength) return vqCipherError::kPasswordTooLong;
  const size_t s = CipherSaltLength(mode);

  // Built aside and moved in only when complete: a failure leaves the caller's record whole.
  vqSealedRecord fresh;
  // Every allocation comes before CipherEncrypt, which overwrites the caller's data: running out
  // of memory later could not leave that data as it was.
  if (fresh.salt.Allocate(static_cast<uint32_t>(s)) == nullptr ||
      fresh.verifier.Allocate(kVerifierLength) == nullptr ||
      fresh.tag.Allocate(kTagLength) == nullptr ||
      fresh.keyMaterial.Allocate(kKeyMaterialLength) == nullptr ||
      fresh.ciphertext.Allocate(dataLength) == nullptr) {
    return vqCipherError::kNoMemory;
  }
  fresh.mode = static_cast<uint8_t>(mode);

  FetchRandom(entropy, fresh.salt.Data(), s);

  CipherContext context;
  // Mode 1 derives only 34 of the 66 bytes (16 + 16 + 2); zeroing first gives the rest a defined
  // value.
  std::memset(fresh.keyMaterial.Data(), 0, kKeyMaterialLength);
  vqCipherError e = CipherInitKeyOut(mode, password, passwordLength, fresh.salt.Data(),
                                     fresh.verifier.Data(), &context, fresh.keyMaterial.Data());
  if (e != vqCipherError::kOk) return e;
  CipherEncrypt(data, dataLength, &context);
  if (dataLength > 0) std::memcpy(fresh.ciphertext.Data(), data, dataLength);
  CipherFinish(fresh.tag.Data(), &context);
  WipeSecret(&context, sizeof context);

  // The old buffers may hold an earlier key and data, so they are cleared before the moves replace
  // them.
  record->Wipe();
  record->mode = fresh.mode;
  record->ciphertext = std::move(fresh.ciphertext);
  record->salt = std::move(fresh.salt);
  record->verifier = std::move(fresh.verifier);
  record->tag = std::move(fresh.tag);
  record->keyMaterial = std::move(fresh.keyMaterial);
  return vqCipherError::kOk;
}

vqCipherError SealRecord(vqSealedRecord* record, const vqString& password, uint8_t* data,
                         uint32_t dataLength, int keySize, vqEntropySource entropy) {
  return SealRecordRaw(record, reinterpret_cast<const uint8_t*>(password.c_str()),
                       password.Length(), data, dataLength, keySize, entropy);
}

vqCipherError OpenSealedRecord(vqSealedRecord* record) {
  const int mode = record->mode;
  if (!CipherModeValid(mode)) return vqCipherError::kBadMode;
  // Only the salt's length matters here: its bytes went into the key derivation and are not read
  // again.
  if (record->salt.Length() != CipherSaltLength(mode)) return vqCipherError::kBadSaltLength;
  // CipherInitFromKey gets a bare pointer, so the length must be checked before the call.
  if (record->keyMaterial.Length() != kKeyMaterialLength) return vqCipherError::kBadKeyMaterial;
  if (record->verifier.Length() != kVerifierLength) return vqCipherError::kBadVerifierLength;

  CipherContext context;
  uint8_t verifier[kVerifierLength];
  (void)CipherInitFromKey(mode, verifier, &context, record->keyMaterial.Data());
  vqCipherError result = vqCipherError::kOk;
  if (!ConstantTimeEqual(verifier, record->verifier.Data(), kVerifierLength)) {
    result = vqCipherError::kTagMismatch;
  } else if (record->tag.Length() != kTagLength) {
    // Reached only when the verifier matches; a record with both a wrong verifier and a wrong tag
    // length reports kTagMismatch.
    result = vqCipherError::kBadTagLength;
  } else {
    uint8_t* data = record->ciphertext.Data();
    const uint32_t length = record->ciphertext.Length();
    uint8_t tag[kTagLength];
    // The tag covers the ciphertext, so hashing must precede deciphering in place. An empty record
    // still has its tag checked, over no data.
    if (length > 0) HmacSha1Data(data, length, &context.hmac);
    CipherFinish(tag, &context);
    if (!ConstantTimeEqual(tag, record->tag.Data(), kTagLength)) {
      result = vqCipherError::kTagMismatch;
    } else if (length > 0) {
      // The buffer now holds plain data while the tag stays as it was, so opening the same record
      // again would end in kTagMismatch.
      AesCtrCrypt(data, length, &context);
    }
  }
  WipeSecret(&context, sizeof context);
  return result;
}
