#include "app/sealed_string.h"

#include <cstring>
#include <utility>

#include "support/crypto/cipher_context.h"
#include "support/crypto/constant_time.h"
#include "support/crypto/sealed_record.h"
#include "support/text/wipe_on_exit.h"

namespace {

constexpr int kSealedStringMode = 3;
constexpr int kSealedStringKeySize = 32;
constexpr uint32_t kSaltLength = CipherSaltLength(kSealedStringMode);
constexpr uint32_t kKeyMaterialAt = kSaltLength;
constexpr uint32_t kVerifierAt = kKeyMaterialAt + kKeyMaterialLength;
constexpr uint32_t kTagAt = kVerifierAt + kVerifierLength;
static_assert(kTagAt + kTagLength == kSealedStringOverhead);

// Copies a record field of exactly `length` bytes into `to`.
void PutField(uint8_t* to, const vqByteBuffer& field, uint32_t length) {
  std::memcpy(to, field.Data(), length);
}

bool TakeField(vqByteBuffer* field, const uint8_t* from, uint32_t length) {
  return field->Assign(from, length) != 0;
}

// The string is its own password: deriving its keys anew from the stored salt must give the stored
// key material. The tag covers only the ciphertext, so a changed salt or AES key would otherwise
// open to another text without a word.
bool KeyMaterialMatches(const vqString& text, const vqSealedRecord& record) {
  uint8_t derived[kMaxDerivedLength] = {};
  uint8_t verifier[kVerifierLength];
  CipherContext context;
  const bool matches =
      CipherInitKeyOut(kSealedStringMode, reinterpret_cast<const uint8_t*>(text.c_str()),
                       text.Length(), record.salt.Data(), verifier, &context,
                       derived) == vqCipherError::kOk &&
      ConstantTimeEqual(derived, record.keyMaterial.Data(), kKeyMaterialLength);
  WipeSecret(derived, sizeof derived);
  WipeSecret(&context, sizeof context);
  return matches;
}

}  // namespace

vqCipherError SealString(vqString* text, vqByteBuffer* blob, vqEntropySource entropy) {
  const uint32_t n = text->Length();
  // Checked before anything is copied: the blob is sized from the length.
  vqCipherError result = vqCipherError::kOk;
  if (n < kMinPasswordLength) result = vqCipherError::kPasswordTooShort;
  if (n > kMaxPasswordLength) result = vqCipherError::kPasswordTooLong;

  vqByteBuffer fresh;
  if (result == vqCipherError::kOk && fresh.Allocate(kSealedStringOverhead + n) == nullptr) {
    result = vqCipherError::kNoMemory;
  }
  if (result == vqCipherError::kOk) {
    // The string's copy is enciphered in place where its ciphertext belongs.
    uint8_t* data = fresh.Data() + kSealedStringOverhead;
    std::memcpy(data, text->c_str(), n);
    vqSealedRecord record;
    result = SealRecord(&record, *text, data, n, kSealedStringKeySize, entropy);
    if (result == vqCipherError::kOk) {
      PutField(fresh.Data(), record.salt, kSaltLength);
      PutField(fresh.Data() + kKeyMaterialAt, record.keyMaterial, kKeyMaterialLength);
      PutField(fresh.Data() + kVerifierAt, record.verifier, kVerifierLength);
      PutField(fresh.Data() + kTagAt, record.tag, kTagLength);
      WipeBlock(*blob);
      *blob = std::move(fresh);
    }
    record.Wipe();
  }
  WipeBlock(fresh);  // a failed seal leaves the plain copy here
  text->Reset(true);
  return result;
}

vqCipherError OpenSealedString(vqString* text, const uint8_t* blob, uint32_t length) {
  text->Reset(true);
  if (blob == nullptr || length < kSealedStringOverhead + kMinPasswordLength) {
    return vqCipherError::kBufferTooShort;
  }
  vqSealedRecord record;
  record.mode = kSealedStringMode;
  vqCipherError result = vqCipherError::kOk;
  if (!TakeField(&record.salt, blob, kSaltLength) ||
      !TakeField(&record.keyMaterial, blob + kKeyMaterialAt, kKeyMaterialLength) ||
      !TakeField(&record.verifier, blob + kVerifierAt, kVerifierLength) ||
      !TakeField(&record.tag, blob + kTagAt, kTagLength) ||
      !TakeField(&record.ciphertext, blob + kSealedStringOverhead,
                 length - kSealedStringOverhead)) {
    result = vqCipherError::kNoMemory;
  }
  if (result == vqCipherError::kOk) result = OpenSealedRecord(&record);
  if (result == vqCipherError::kOk &&
      text->Assign(reinterpret_cast<const char*>(record.ciphertext.Data()),
                   record.ciphertext.Length()) == 0) {
    result = vqCipherError::kNoMemory;
  }
  if (result == vqCipherError::kOk && !KeyMaterialMatches(*text, record)) {
    text->Reset(true);
    result = vqCipherError::kTagMismatch;
  }
  record.Wipe();
  return result;
}
