// vqSealedRecord: a value sealed under a password with a fresh salt, keeping the derived key
// material beside it so that it can be opened later without the password.
//
// Fields: mode (1..3 for key size 16, 24, 32), ciphertext, salt (S = 4 x mode + 4 bytes), verifier
// (2 bytes), tag (10 bytes), key material (66 bytes: AES key, HMAC key, verifier as derived; for
// modes 1 and 2 the bytes after the 34 or 50 derived ones are zero). The key material opens the
// record, so a record is as secret as the password: wipe it when done.
//
// A record belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/cipher_error.h"
#include "support/crypto/random_pool.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

constexpr size_t kKeyMaterialLength = 66;

class vqSealedRecord {
 public:
  vqSealedRecord() = default;
  // Wipes the five buffers before they are released.
  ~vqSealedRecord();
  vqSealedRecord(const vqSealedRecord&) = delete;
  vqSealedRecord& operator=(const vqSealedRecord&) = delete;

  // Zero-fills each of the five buffers over its length (lengths are kept). No failure.
  void Wipe();

  uint8_t mode = 0;
  vqByteBuffer ciphertext;
  vqByteBuffer salt;
  vqByteBuffer verifier;
  vqByteBuffer tag;
  vqByteBuffer keyMaterial;
};

// Seals `dataLength` bytes of `data` into `record` under the password. The caller's data is
// enciphered in place (it is left enciphered) and copied into the record's ciphertext. Key size
// 16, 24 or 32 selects mode 1, 2 or 3. The salt comes from a RandomPool fed by `entropy`.
// Returns kOk; kPasswordTooShort, kBadMode (key size), kPasswordTooLong, kNoMemory (a buffer could
// not be had). On failure the record and the data are left as they were.
[[nodiscard]] vqCipherError SealRecordRaw(vqSealedRecord* record, const uint8_t* password,
                                          size_t passwordLength, uint8_t* data,
                                          uint32_t dataLength, int keySize,
                                          vqEntropySource entropy = EntropyCallback);

// SealRecordRaw with the string's bytes and length as the password.
[[nodiscard]] vqCipherError SealRecord(vqSealedRecord* record, const vqString& password,
                                       uint8_t* data, uint32_t dataLength, int keySize,
                                       vqEntropySource entropy = EntropyCallback);

// Opens `record` with its key material: on kOk the ciphertext buffer holds the data.
// Returns kOk; kBadMode (mode outside 1..3), kBadSaltLength, kBadKeyMaterial (not 66 bytes),
// kBadVerifierLength, kTagMismatch (the verifier differs from the key material's, or the tag
// differs), kBadTagLength. The tag is checked before anything is deciphered, so on failure the
// ciphertext buffer is left as it was.
[[nodiscard]] vqCipherError OpenSealedRecord(vqSealedRecord* record);
